; Kavor firmware, BAS01.rom-BAS04.rom ($C000-$DFFF): room for a language or
; other extensions. Our set ships them empty but for a name at the start of
; each; the area is ordinary memory to the processor, so programs may use it.

.segment "BAS01"
        .byte "BAS01 prazno", 0
.segment "BAS02"
        .byte "BAS02 prazno", 0
.segment "BAS03"
        .byte "BAS03 prazno", 0
.segment "BAS04"
        .byte "BAS04 prazno", 0
