; A small test program for the CPU core: a Fibonacci table through a
; subroutine, one decimal addition, then a wait for three timer interrupts
; that the frame callback raises. It ends by writing $AA to DONE.
FIB   = $0300          ; 13 bytes: 1, 1, 2, ... 233
BCD   = $0320          ; $58 + $46 + carry in decimal
DONE  = $0321          ; $AA once finished
TICKS = $0322          ; counted by the IRQ handler
SAVES = $0323          ; S when finished

.segment "CODE"
start:  sei
        cld
        ldx #$FF
        txs
        lda #0
        sta TICKS
        sta DONE
        jsr fibs
        sed
        sec
        lda #$58
        adc #$46
        sta BCD
        cld
        cli
wait:   lda TICKS
        cmp #3
        bcc wait
        sei
        tsx
        stx SAVES
        lda #$AA
        sta DONE
halt:   jmp halt

; Fills FIB with the first 13 Fibonacci numbers.
fibs:   lda #1
        sta FIB
        sta FIB+1
        ldx #0
@next:  lda FIB,x
        clc
        adc FIB+1,x
        sta FIB+2,x
        inx
        cpx #11
        bne @next
        rts

irq:    pha
        inc TICKS
        pla
        rti

.segment "VECTORS"
        .word irq       ; NMI
        .word start     ; RESET
        .word irq       ; IRQ/BRK
