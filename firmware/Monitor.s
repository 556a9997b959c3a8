; Kavor monitor, EXMD.rom ($F000-$F7FF): the prompt, the screen editor and
; the commands. Written in UTF-8; the build turns it into Windows-1250, the
; screen codes of the Croatian letters, before assembling.
;
; A command is typed after the prompt ">" and entered with Enter, which takes
; the whole screen row the cursor is on (the arrows move the cursor anywhere,
; so a row of a memory listing can be changed and entered again). Numbers are
; hexadecimal, 1-4 digits; letters may be small or capital:
;   I [aaaa [bbbb]]    list memory, 8 bytes a row (64 bytes, or aaaa to bbbb;
;                      a plain I goes on where the last listing stopped)
;   U aaaa bb bb ...   deposit bytes from aaaa
;   aaaa: bb bb ...    deposit up to 8 bytes: a listing row entered again
;   P aaaa             run from aaaa (JSR); RTS comes back to the prompt
;   N aaaa bbbb bb     fill aaaa to bbbb with bb (the monitor's own RAM,
;                      $00E0-$02FF, is left alone)
;   Z                  beep
;   B                  clear the screen
;   BASIC              start BASIC ($C000); its program stays in memory
;   ? or H             help

.include "Kavor.inc"

.segment "EXMD"

        jmp MONCOLD             ; $F000
        jmp MONWARM             ; $F003
        jmp EDITR               ; $F006: the screen editor, for BASIC
        jmp EDITL               ; $F009: the same for a line of up to two rows

; Cold start: the banner, then the prompt.
MONCOLD:
        jsr PRIMM
        .byte "KAVOR  monitor 1.0", CR
        .byte "Upišite ? za popis naredbi.", CR, 0
        lda #0
        sta DUMPA
        sta DUMPA+1
        ; on into the prompt

; The prompt loop; WARM (with a fresh stack) and the errors come back here.
MONWARM:
        jsr SANE
        lda CURCOL
        beq @prompt
        jsr NEWLINE
@prompt:
        jsr CLRROW
        lda #'>'
        jsr PUTRAW
        jsr EDITR
        bcs MONWARM
        jsr EXEC
        jmp MONWARM

; Brings the cursor back onto the screen after a program has run, or a BRK
; or NMI has struck, and takes away a cursor glyph left shown.
SANE:   lda CURCOL
        cmp #COLS
        bcc @col
        lda #0
        sta CURCOL
@col:   jsr SETROW
        lda CURVIS
        beq @done
        ldy CURCOL
        lda (SCRP),y
        cmp #CURSOR
        bne @hidden
        lda UNDER
        sta (SCRP),y
@hidden:
        lda #0
        sta CURVIS
@done:  rts

; --- the screen editor --------------------------------------------------------
; EDITR edits the screen until Enter, which copies the cursor's row into
; LINBUF and returns with carry clear; Esc and Ctrl+C return with carry set
; on a new row, Ctrl+L clears the screen and returns with carry set. LINLONG
; is non-zero once characters have been typed past a row's end (a second
; one at the last column, the cursor not moved between).
; EDITL edits lines of up to two rows, the second linked to the first
; (LINKS): a character typed at the last column of a line's first row takes
; the cursor on to the next row, which becomes its second (cleared, unless
; it was that already); the last column of a second row is as above. Enter
; on either row copies the first into LINBUF, points LINROW2 at the second
; (its high byte 0 when there is none) and starts a new row after the line.
EDITL:  lda #$80
        .byte $2C               ; (bit abs: skips the lda)
EDITR:  lda #0
        sta EDLINE
EDIT:   jsr GETKEY
        ldx #0                  ; (the carry stays)
        stx LINLONG
        stx EDLAST
        bcc @char
        bcs @control
@key:   jsr GETKEY
        bcs @control
@char:  ldy CURCOL
        sta (SCRP),y
        cpy #COLS - 1           ; the last column takes a character and keeps the cursor
        bcs @last
        inc CURCOL
        bne @key
@last:  bit EDLINE
        bmi @onward
@one:   lda EDLAST
        sta LINLONG
        inc EDLAST
        bne @key
; From the last column of a line's first row on to its second row.
@onward:
        ldx CURROW
        lda LINKS,x
        bne @one                ; a second row: no third
        lda LINKS+1,x           ; the row below this line's already? (On
        pha                     ; the bottom row, whatever follows LINKS:
                                ; the row scrolled in is blank anyway)
        jsr NEWLINE
        pla
        bne @link
        jsr CLRROW              ; (from column 0)
@link:  ldx CURROW
        inc LINKS,x             ; (NEWLINE cleared it)
        jmp @key
@control:
        ldx #0                  ; the cursor moved: the last column may be typed again
        stx EDLAST
        cmp #K_ENTER
        beq @enter
        cmp #K_BACK
        beq @back
        cmp #K_LEFT
        beq @left
        cmp #K_RIGHT
        beq @right
        cmp #K_UP
        beq @up
        cmp #K_DOWN
        beq @down
        cmp #K_ESC
        beq @cancel
        cmp #K_CTRLC
        beq @cancel
        cmp #K_CTRLL
        beq @clear
        bne @key
@back:  ldy CURCOL
        beq @keyj
        dey
        sty CURCOL
        lda #' '
        sta (SCRP),y
        bne @keyj               ; (always)
@left:  lda CURCOL
        beq @keyj
        dec CURCOL
        bpl @keyj               ; (always)
@right: lda CURCOL
        cmp #COLS - 1
        bcs @keyj
        inc CURCOL
        bpl @keyj               ; (always)
@up:    lda CURROW
        beq @keyj
        dec CURROW
        jsr SETROW
        bmi @keyj               ; (always: the screen's page in A)
@down:  lda CURROW
        cmp #ROWS - 1
        bcs @keyj
        inc CURROW
        jsr SETROW
@keyj:  jmp @key
@cancel:
        jsr NEWLINE
        sec
        rts
@clear: jsr CLS
        sec
        rts
@enter: lda #0
        sta LINROW2+1
        bit EDLINE
        bpl @copy
        ldx CURROW
        lda LINKS,x
        beq @head
        txa
        beq @head               ; row 0 goes on a row scrolled away
        dex
@head:  stx CURROW              ; the line's first row
        jsr SETROW
        cpx #ROWS - 1
        bcs @copy
        lda LINKS+1,x
        beq @copy
        sta LINROW2+1           ; and a second: the cursor onto it (SCRP
        inc CURROW              ; stays on the first)
@copy:  ldy #COLS - 1
@cp:    lda (SCRP),y
        sta LINBUF,y
        dey
        bpl @cp
        jsr NEWLINE             ; (which may scroll)
        lda LINROW2+1
        beq @one1
        lda SCRP                ; the second row: the one above the new row
        sec                     ; (rows are 64 bytes apart)
        sbc #64
        sta LINROW2
        lda SCRP+1
        sbc #0
        sta LINROW2+1
@one1:  clc
        rts

; --- reading the entered row --------------------------------------------------
; A = the character at LINP, 0 at the row's end (Z set).
PEEK:   ldy LINP
        cpy #COLS
        bcs @end
        lda LINBUF,y
        rts
@end:   lda #0
        rts

; Skips spaces.
SKIPSP: jsr PEEK
        cmp #' '
        bne @done
        inc LINP
        bne SKIPSP
@done:  rts

; A hex digit in A becomes 0-15 with carry clear; anything else sets carry.
HEXVAL: cmp #'0'
        bcc @no
        cmp #'9' + 1
        bcc @digit
        and #$DF
        cmp #'A'
        bcc @no
        cmp #'F' + 1
        bcs @no
        sbc #'A' - 10 - 1       ; carry is clear: A - ('A' - 10)
        clc
        rts
@digit: and #$0F
        rts
@no:    sec
        rts

; Reads a number of 1-4 hex digits after spaces into VAL, carry clear; carry
; set when there is none. A number too long, or run into another character
; than a space, ':' or the end, is an error.
GETHEX: jsr SKIPSP
        lda #0
        sta VAL
        sta VAL+1
        sta CNT
@digit: jsr PEEK
        jsr HEXVAL
        bcs @end
        inc LINP
        ldx #4
@shift: asl VAL
        rol VAL+1
        dex
        bne @shift
        ora VAL
        sta VAL
        inc CNT
        lda CNT
        cmp #5
        bcc @digit
        jmp ERRSYN
@end:   lda CNT
        beq @none
        jsr PEEK
        beq @ok
        cmp #' '
        beq @ok
        cmp #':'
        beq @ok
        jmp ERRSYN
@ok:    clc
        rts
@none:  sec
        rts

; Reads up to A byte values into BYTEBUF (NBYTES of them), stopping where no
; number follows. A value above FF is an error.
GETBYTES:
        sta TMP
        lda #0
        sta NBYTES
@next:  lda NBYTES
        cmp TMP
        bcs @done
        jsr GETHEX
        bcs @done
        lda VAL+1
        beq @byte
        jmp ERRSYN
@byte:  lda VAL
        ldx NBYTES
        sta BYTEBUF,x
        inc NBYTES
        bne @next
@done:  rts

; Only spaces may follow; anything else is an error.
ENDCHK: jsr SKIPSP
        jsr PEEK
        bne ERRSYN
        rts

; A number is needed here: VAL, or an error.
NEEDHEX:
        jsr GETHEX
        bcs ERRSYN
        rts

ERRSYN: jsr PRIMM
        .byte "Neispravan unos.", CR, 0
        jmp WARM

ERRUNK: jsr PRIMM
        .byte "Nepoznata naredba, upišite ? za pomoć.", CR, 0
        jmp WARM

; --- the commands ---------------------------------------------------------------
; Runs the command in LINBUF.
EXEC:   lda #0
        sta LINP
@lead:  jsr SKIPSP                ; skip the prompt and the spaces around it
        cmp #'>'
        bne @first
        inc LINP
        bne @lead
@first: cmp #0
        bne @some
        rts                       ; an empty row
@some:  jsr CMDBASIC
        lda LINP
        pha
        jsr GETHEX                ; "aaaa:" deposits, as a listing row reads
        bcs @letter
        jsr SKIPSP
        cmp #':'
        bne @letter
        pla
        inc LINP
        jmp CMDROW
@letter:
        pla
        sta LINP
        jsr PEEK
        inc LINP
        cmp #'a'
        bcc @upper
        cmp #'z' + 1
        bcs @upper
        and #$DF
@upper: ldx #CMDCOUNT - 1
@find:  cmp CMDCHR,x
        beq @found
        dex
        bpl @find
        jmp ERRUNK
@found: lda CMDHI,x               ; RTS to the command: it returns to our caller
        pha
        lda CMDLO,x
        pha
        rts

CMDCHR: .byte "IUPNZBH?"
CMDCOUNT = * - CMDCHR
CMDLO:  .lobytes CMDI - 1, CMDU - 1, CMDP - 1, CMDN - 1, CMDZ - 1, CMDB - 1, CMDH - 1, CMDH - 1
CMDHI:  .hibytes CMDI - 1, CMDU - 1, CMDP - 1, CMDN - 1, CMDZ - 1, CMDB - 1, CMDH - 1, CMDH - 1

; Copies VAL to ADR1 (ADR1 = VAL) or ADR2.
TOADR1: lda VAL
        sta ADR1
        lda VAL+1
        sta ADR1+1
        rts
TOADR2: lda VAL
        sta ADR2
        lda VAL+1
        sta ADR2+1
        rts

; An error unless ADR1 <= ADR2.
ORDER:  lda ADR2
        cmp ADR1
        lda ADR2+1
        sbc ADR1+1
        bcc @bad
        rts
@bad:   jmp ERRSYN

; I [aaaa [bbbb]]: list memory.
CMDI:   jsr GETHEX
        bcs @goon
        jsr TOADR1
        jsr GETHEX
        bcs @eight
        jsr TOADR2
        jsr ENDCHK
        jsr ORDER
        jmp LIST
@goon:  lda DUMPA
        sta ADR1
        lda DUMPA+1
        sta ADR1+1
@eight: jsr ENDCHK
        clc                       ; eight rows, or to FFFF
        lda ADR1
        adc #63
        sta ADR2
        lda ADR1+1
        adc #0
        sta ADR2+1
        bcc LIST
        lda #$FF
        sta ADR2
        sta ADR2+1

; Lists ADR1 to ADR2 (whole rows of 8): "AAAA: 01 02 03 04 05 06 07 08  ........".
LIST:   lda ADR1+1
        jsr PRHEX
        lda ADR1
        jsr PRHEX
        lda #':'
        jsr PUTRAW
        ldy #0
@hex:   lda #' '
        jsr PUTRAW
        lda (ADR1),y
        jsr PRHEX
        iny
        cpy #8
        bne @hex
        lda #' '
        jsr PUTRAW
        jsr PUTRAW
        ldy #0
@text:  lda (ADR1),y
        cmp #' '
        bcc @dot
        cmp #$7F
        bcc @show
@dot:   lda #'.'
@show:  jsr PUTRAW
        iny
        cpy #8
        bne @text
        lda #CR
        jsr PUTCH
        clc
        lda ADR1
        adc #8
        sta ADR1
        lda ADR1+1
        adc #0
        sta ADR1+1
        bcs @last                 ; past FFFF
        lda ADR2
        cmp ADR1
        lda ADR2+1
        sbc ADR1+1
        bcs LIST
@last:  lda ADR1
        sta DUMPA
        lda ADR1+1
        sta DUMPA+1
        rts

; U aaaa bb ...: deposit bytes.
CMDU:   jsr NEEDHEX
        jsr TOADR1
        lda #24
        jsr GETBYTES
        jsr ENDCHK
        jmp STORE

; aaaa: bb ...: deposit up to 8 bytes; the rest of the row (a listing's
; text column) is not read.
CMDROW: jsr TOADR1
        lda #8
        jsr GETBYTES

; Stores the NBYTES bytes of BYTEBUF from ADR1; none is an error.
STORE:  ldy NBYTES
        bne @some
        jmp ERRSYN
@some:  ldy #0
@next:  lda BYTEBUF,y
        sta (ADR1),y
        iny
        cpy NBYTES
        bne @next
        rts

; P aaaa: run a program as a subroutine.
CMDP:   jsr NEEDHEX
        jsr ENDCHK
        lda VAL
        sta PTR
        lda VAL+1
        sta PTR+1
        jsr @call
        jmp WARM
@call:  jmp (PTR)

; N aaaa bbbb bb: fill memory, leaving the monitor's RAM ($00E0-$02FF) alone.
CMDN:   jsr NEEDHEX
        jsr TOADR1
        jsr NEEDHEX
        jsr TOADR2
        jsr NEEDHEX
        lda VAL+1
        beq @byte
        jmp ERRSYN
@byte:  jsr ENDCHK
        jsr ORDER
        ldx VAL
        ldy #0
@next:  lda ADR1+1
        beq @page0
        cmp #3
        bcc @skip                 ; pages 1 and 2: the stack and the monitor
        bcs @store
@page0: lda ADR1
        cmp #$E0
        bcs @skip
@store: txa
        sta (ADR1),y
@skip:  lda ADR1
        cmp ADR2
        bne @inc
        lda ADR1+1
        cmp ADR2+1
        beq @done
@inc:   inc ADR1
        bne @next
        inc ADR1+1
        jsr KEEPKEYS              ; a page filled: keys typed meanwhile are kept
        jmp @next
@done:  rts

; Z: beep.
CMDZ:   jsr ENDCHK
        jmp BEEP

; B: clear the screen.
CMDB:   jsr ENDCHK
        jmp CLS

; BASIC (small or capital letters, nothing after it) starts BASIC at $C000;
; otherwise back to the caller with LINP where it was.
CMDBASIC:
        lda LINP
        pha
        ldx #0
@word:  jsr PEEK
        and #$DF
        cmp BASWORD,x
        bne @no
        inc LINP
        inx
        cpx #5
        bne @word
        jsr SKIPSP
        cmp #0
        bne @no
        jmp BASIC
@no:    pla
        sta LINP
        rts
BASWORD:
        .byte "BASIC"
BASIC   = $C000

; ? or H: the commands and keys. HELPTAB ends a command's part of a row.
CMDH:   jsr ENDCHK
        jsr PRIMM
        .byte "Naredbe (brojevi heksadecimalno):", CR
        .byte "I aaaa [bbbb]    ispis memorije (I nastavlja)", CR
        .byte "U aaaa bb ...    upis bajtova", CR
        .byte "aaaa: bb ...", 0
        jsr HELPTAB
        .byte "upis retka ispisa", CR
        .byte "P aaaa", 0
        jsr HELPTAB
        .byte "pokreni program (JSR)", CR
        .byte "N aaaa bbbb bb   napuni memoriju bajtom", CR
        .byte "Z", 0
        jsr HELPTAB
        .byte "zvučni signal", CR
        .byte "B / BASIC", 0
        jsr HELPTAB
        .byte "briši ekran / pokreni BASIC", CR
        .byte "? ili H", 0
        jsr HELPTAB
        .byte "ova pomoć", CR
        .byte "Strelice i Backspace uređuju, Esc poništava,", CR
        .byte "Ctrl+A velika slova, Ctrl+L briše ekran,", CR
        .byte "Alt ili F9 i slova: grafički znakovi.", CR, 0
        rts
; Spaces up to column 17, then the text that follows the JSR, as PRIMM
; prints it (the JSR's return address is still on the stack).
HELPTAB:
        lda #' '
        jsr PUTCH
        lda CURCOL
        cmp #17
        bcc HELPTAB
        jmp PRIMM

; --- BRK and NMI ----------------------------------------------------------------
; The kernel has saved the registers; show them and go back to the prompt.
MONBRK: jsr SANE
        jsr FRESHROW
        jsr PRIMM
        .byte "BRK", 0
        jmp SHOWREGS
MONNMI: jsr SANE
        jsr FRESHROW
        jsr PRIMM
        .byte "NMI", 0

; "BRK PC=0302 A=00 X=00 Y=00 P=B4 S=FD", then the prompt.
SHOWREGS:
        jsr PRIMM
        .byte " PC=", 0
        lda SAVPC+1
        jsr PRHEX
        lda SAVPC
        jsr PRHEX
        ldx #0                  ; A, X, Y, P, S: SAVA on
@reg:   lda #' '
        jsr PUTRAW
        lda REGNAME,x
        jsr PUTRAW
        lda #'='
        jsr PUTRAW
        lda SAVA,x
        jsr PRHEX
        inx
        cpx #5
        bne @reg
        lda #CR
        jsr PUTCH
        jmp WARM
REGNAME:
        .byte "AXYPS"

; Starts a new row unless the cursor is at a row's start.
FRESHROW:
        lda CURCOL
        beq @done
        jsr NEWLINE
@done:  rts
