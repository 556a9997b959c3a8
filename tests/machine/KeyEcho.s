; A small ROM for the headless tool's output test (Velmon.rom, $F800). It
; shows the eight keyboard rows in the screen's top row, writes the row byte
; of every key it sees at a cursor that walks the whole screen area (the
; bytes never shown included), clicks the speaker for each key and at a
; steady rate, writes its counter every 32 rounds 67 bytes on in the screen area and scrolls the
; screen up a row every 4096 rounds.
ROWS   = $BFE0          ; the keyboard rows; a write to $BFE0 clicks
SCREEN = $B000
COUNT  = $00            ; 16-bit round counter
PTR    = $02            ; screen pointers
SRC    = $04
CURSOR = $06            ; where the next key's row byte goes
SPRAY  = $08            ; where the counter went last, from $B000
SEEN   = $0300          ; the row bytes of the last round

.segment "CODE"
reset:  ldx #$FF
        txs
        cld
        sei
        lda #0
        sta COUNT
        sta COUNT+1
        sta SPRAY
        sta SPRAY+1
        lda #<(SCREEN+$0F+64*2)
        sta CURSOR
        lda #>(SCREEN+$0F+64*2)
        sta CURSOR+1

loop:   ldx #7
row:    lda ROWS,x
        sta SCREEN+$0F,x
        sta SEEN,x
        cmp #$FF
        beq next
        ldy #0
        sta (CURSOR),y
        inc CURSOR
        bne click
        inc CURSOR+1
        lda CURSOR+1
        cmp #>(SCREEN+$400)
        bcc click
        lda #>SCREEN
        sta CURSOR+1
click:  lda SEEN,x
        sta ROWS
        tay
wait:   dey
        bne wait
        sta ROWS
next:   dex
        bpl row

        inc COUNT
        bne :+
        inc COUNT+1
:       lda COUNT
        and #$1F
        bne tone
        clc
        lda SPRAY
        adc #67
        sta SPRAY
        sta PTR
        lda SPRAY+1
        adc #0
        and #3
        sta SPRAY+1
        ora #>SCREEN
        sta PTR+1
        ldy #0
        lda COUNT+1
        sta (PTR),y
tone:
        lda COUNT
        and #3
        bne :+
        sta ROWS
:       lda COUNT
        bne loop
        lda COUNT+1
        and #$0F
        bne loop
        jsr scroll
        jmp loop

; Rows 1-15 of the 64-byte strides move up one; the last is filled with the
; counter's high byte.
scroll: lda #<SCREEN
        sta PTR
        lda #>SCREEN
        sta PTR+1
        ldx #15
srow:   clc
        lda PTR
        adc #64
        sta SRC
        lda PTR+1
        adc #0
        sta SRC+1
        ldy #63
scopy:  lda (SRC),y
        sta (PTR),y
        dey
        bpl scopy
        lda SRC
        sta PTR
        lda SRC+1
        sta PTR+1
        dex
        bne srow
        ldy #63
        lda COUNT+1
sfill:  sta (PTR),y
        dey
        bpl sfill
        rts

.segment "VECTORS"
        .word reset, reset, reset
