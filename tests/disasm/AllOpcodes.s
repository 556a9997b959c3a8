; Every documented 6502 opcode in every addressing mode it has, and every
; other opcode as a byte: the disassembler's round trip turns these bytes
; into text, which ca65 must assemble back to the same bytes. The operands
; sit at the edges: zero page $00 and $FF, absolute words below $0100 (ca65
; would pick zero page for those unless told), branches to both ends of
; their reach.

.setcpu "6502"
.segment "CODE"

start:

; --- loads and stores
        lda #$00
        lda #$7F
        lda #$FF
        lda $00
        lda $80
        lda $FF
        lda $12,x
        lda $1234
        lda $FFFF
        lda a:$0012
        lda $B00F,x
        lda a:$0012,x
        lda $0200,y
        lda a:$0012,y
        lda ($E8,x)
        lda ($FF),y
        ldx #$00
        ldx #$7F
        ldx #$FF
        ldx $00
        ldx $80
        ldx $FF
        ldx $FF,y
        ldx $1234
        ldx $FFFF
        ldx a:$0012
        ldx $0200,y
        ldx a:$0012,y
        ldy #$00
        ldy #$7F
        ldy #$FF
        ldy $00
        ldy $80
        ldy $FF
        ldy $12,x
        ldy $1234
        ldy $FFFF
        ldy a:$0012
        ldy $B00F,x
        ldy a:$0012,x
        sta $00
        sta $80
        sta $FF
        sta $12,x
        sta $1234
        sta $FFFF
        sta a:$0012
        sta $B00F,x
        sta a:$0012,x
        sta $0200,y
        sta a:$0012,y
        sta ($E8,x)
        sta ($FF),y
        stx $00
        stx $80
        stx $FF
        stx $FF,y
        stx $1234
        stx $FFFF
        stx a:$0012
        sty $00
        sty $80
        sty $FF
        sty $12,x
        sty $1234
        sty $FFFF
        sty a:$0012

; --- arithmetic, logic and compares
        ora #$00
        ora #$7F
        ora #$FF
        ora $00
        ora $80
        ora $FF
        ora $12,x
        ora $1234
        ora $FFFF
        ora a:$0012
        ora $B00F,x
        ora a:$0012,x
        ora $0200,y
        ora a:$0012,y
        ora ($E8,x)
        ora ($FF),y
        and #$00
        and #$7F
        and #$FF
        and $00
        and $80
        and $FF
        and $12,x
        and $1234
        and $FFFF
        and a:$0012
        and $B00F,x
        and a:$0012,x
        and $0200,y
        and a:$0012,y
        and ($E8,x)
        and ($FF),y
        eor #$00
        eor #$7F
        eor #$FF
        eor $00
        eor $80
        eor $FF
        eor $12,x
        eor $1234
        eor $FFFF
        eor a:$0012
        eor $B00F,x
        eor a:$0012,x
        eor $0200,y
        eor a:$0012,y
        eor ($E8,x)
        eor ($FF),y
        adc #$00
        adc #$7F
        adc #$FF
        adc $00
        adc $80
        adc $FF
        adc $12,x
        adc $1234
        adc $FFFF
        adc a:$0012
        adc $B00F,x
        adc a:$0012,x
        adc $0200,y
        adc a:$0012,y
        adc ($E8,x)
        adc ($FF),y
        sbc #$00
        sbc #$7F
        sbc #$FF
        sbc $00
        sbc $80
        sbc $FF
        sbc $12,x
        sbc $1234
        sbc $FFFF
        sbc a:$0012
        sbc $B00F,x
        sbc a:$0012,x
        sbc $0200,y
        sbc a:$0012,y
        sbc ($E8,x)
        sbc ($FF),y
        cmp #$00
        cmp #$7F
        cmp #$FF
        cmp $00
        cmp $80
        cmp $FF
        cmp $12,x
        cmp $1234
        cmp $FFFF
        cmp a:$0012
        cmp $B00F,x
        cmp a:$0012,x
        cmp $0200,y
        cmp a:$0012,y
        cmp ($E8,x)
        cmp ($FF),y
        cpx #$00
        cpx #$7F
        cpx #$FF
        cpx $00
        cpx $80
        cpx $FF
        cpx $1234
        cpx $FFFF
        cpx a:$0012
        cpy #$00
        cpy #$7F
        cpy #$FF
        cpy $00
        cpy $80
        cpy $FF
        cpy $1234
        cpy $FFFF
        cpy a:$0012
        bit $00
        bit $80
        bit $FF
        bit $1234
        bit $FFFF
        bit a:$0012

; --- shifts, increments and decrements
        asl a
        asl $00
        asl $80
        asl $FF
        asl $12,x
        asl $1234
        asl $FFFF
        asl a:$0012
        asl $B00F,x
        asl a:$0012,x
        lsr a
        lsr $00
        lsr $80
        lsr $FF
        lsr $12,x
        lsr $1234
        lsr $FFFF
        lsr a:$0012
        lsr $B00F,x
        lsr a:$0012,x
        rol a
        rol $00
        rol $80
        rol $FF
        rol $12,x
        rol $1234
        rol $FFFF
        rol a:$0012
        rol $B00F,x
        rol a:$0012,x
        ror a
        ror $00
        ror $80
        ror $FF
        ror $12,x
        ror $1234
        ror $FFFF
        ror a:$0012
        ror $B00F,x
        ror a:$0012,x
        inc $00
        inc $80
        inc $FF
        inc $12,x
        inc $1234
        inc $FFFF
        inc a:$0012
        inc $B00F,x
        inc a:$0012,x
        dec $00
        dec $80
        dec $FF
        dec $12,x
        dec $1234
        dec $FFFF
        dec a:$0012
        dec $B00F,x
        dec a:$0012,x

; --- jumps, calls, implied
        jmp $F809
        jmp $0012
        jmp ($1234)
        jmp ($0080)
        jsr $F809
        jsr $0000
        inx
        iny
        dex
        dey
        tax
        tay
        txa
        tya
        tsx
        txs
        pha
        php
        pla
        plp
        rts
        rti
        brk
        clc
        sec
        cli
        sei
        clv
        cld
        sed
        nop

; --- branches: to themselves, past themselves, and both ends of their reach
        bpl *
        bmi *+2
        bvc *
        bvs *
        bcc *
        bcs *
        bne *+2+127
        beq *+2-128

; --- the opcodes the core runs as one-byte no-ops (NOP $EA is documented)
        .byte $02, $03, $04, $07, $0B, $0C, $0F, $12, $13, $14, $17, $1A, $1B, $1C, $1F, $22
        .byte $23, $27, $2B, $2F, $32, $33, $34, $37, $3A, $3B, $3C, $3F, $42, $43, $44, $47
        .byte $4B, $4F, $52, $53, $54, $57, $5A, $5B, $5C, $5F, $62, $63, $64, $67, $6B, $6F
        .byte $72, $73, $74, $77, $7A, $7B, $7C, $7F, $80, $82, $83, $87, $89, $8B, $8F, $92
        .byte $93, $97, $9B, $9C, $9E, $9F, $A3, $A7, $AB, $AF, $B2, $B3, $B7, $BB, $BF, $C2
        .byte $C3, $C7, $CB, $CF, $D2, $D3, $D4, $D7, $DA, $DB, $DC, $DF, $E2, $E3, $E7, $EB
        .byte $EF, $F2, $F3, $F4, $F7, $FA, $FB, $FC, $FF
