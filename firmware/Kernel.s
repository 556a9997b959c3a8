; Kavor kernel, Velmon.rom ($F800-$FFFF): reset, the processor's vectors, the
; screen, the keyboard, the speaker. The monitor (Monitor.s) sits on top.
;
; Programs call it through the jump table at $F800 (see the README):
;   $F800 RESET  cold start          $F803 WARM    back to the monitor's prompt
;   $F806 PUTCH  print A (13 = CR)   $F809 GETKEY  wait for a key: A, C set = control
;   $F80C PRHEX  print A in hex      $F80F BEEP    a short tone
;   $F812 CLS    clear the screen    $F815 PUTRAW  print A as a glyph, no control code
;   $F818 NEWLINE
;   $F81B POLLKEY a key without waiting: as GETKEY, or A = 0, C clear if none
;   $F81E TONE   a tone of a frequency and a length (see TONE)
;   $F821 LOCATE the cursor to row X, column Y; carry set if off the screen
;   $F824 KEEPKEYS a look at the keyboard: a new frame's keys join the queue
;   $F827 MOVE   a block of memory moved (see MOVE)
; PUTCH, PUTRAW and NEWLINE keep X and Y; GETKEY keeps X and Y; KEEPKEYS
; keeps A, X and Y.
;
; The keyboard has no interrupt and the firmware no clock: the machine changes
; its keyboard rows only between frames of 20000 cycles, a typed character
; holds its key for one frame, and the emulated Shift key comes one frame
; later. NEXTFRAME therefore steps from frame to frame by watching the rows
; change, or by a counted wait of a little more than a frame when they do not;
; KBFRAME decodes each frame, taking the Shift of a key from the frame after
; the one in which the key went down. Whatever runs longer than a frame looks
; at the rows meanwhile (KBPOLL, KEEPKEYS: printing, tones, moves, BASIC), or
; a key typed then would be missed.

.include "Kavor.inc"

NOKEY    = $FF
REPDELAY = 25           ; frames before a held key repeats
REPRATE  = 4            ; frames between repeats
BLINK    = 16           ; frames per half period of the cursor
FRAMEWAIT = 158         ; passes of 129 cycles: 20382 cycles, just over one frame

; Key types: bit 0 a character key (down for one frame), bit 1 a letter
; (capitals lock, Ctrl and graphics apply), bit 2 gives a control code,
; bit 6 a held key (down until key-up, repeats).
T_NONE   = 0
T_CHAR   = 1
T_LETTER = 3
T_ENTER  = 5
T_HELD   = $44

.segment "KERNEL"

; --- jump table ---------------------------------------------------------------
        jmp RESET
        jmp WARM
        jmp PUTCH
        jmp GETKEY
        jmp PRHEX
        jmp BEEP
        jmp CLS
        jmp PUTRAW
        jmp NEWLINE
        jmp POLLKEY
        jmp TONE
        jmp LOCATE
        jmp KEEPKEYS
        jmp MOVE

; --- reset --------------------------------------------------------------------
RESET:  sei
        cld
        ldx #$FF
        txs
        lda #0
        sta CAPS                ; capitals lock off
        sta CURVIS
        sta QLEN
        lda #NOKEY
        sta PENDK
        sta HKEY
        sta HPEND
        jsr TAKEROWS            ; start from the rows as they are now
        jsr CLS
        jmp MONCOLD

; Back to the monitor's prompt with a fresh stack.
WARM:   ldx #$FF
        txs
        cld
        jmp MONWARM

; --- screen -------------------------------------------------------------------
ROWLO:
.repeat ROWS, r
        .byte <(SCREEN + 64 * r)
.endrepeat
ROWHI:
.repeat ROWS, r
        .byte >(SCREEN + 64 * r)
.endrepeat

; Points SCRP at the cursor's row (a row out of range is taken modulo 16).
SETROW: lda CURROW
        and #ROWS - 1
        sta CURROW
        tax
        lda ROWLO,x
        sta SCRP
        lda ROWHI,x
        sta SCRP+1
        rts

; Clears the whole screen, and every row's link, and puts the cursor at the
; top left. Keeps X, Y.
CLS:    txa
        pha
        tya
        pha
        ldx #ROWS - 1
@row:   stx CURROW
        jsr SETROW              ; (X stays)
        lda #0
        sta LINKS,x
        lda #' '
        ldy #COLS - 1
@col:   sta (SCRP),y
        dey
        bpl @col
        dex
        bpl @row
        inx
        stx CURCOL
        stx CURVIS
        pla
        tay
        pla
        tax
        rts

; Clears the cursor's row from the cursor's column on. Keeps X.
CLRROW: ldy CURCOL
        lda #' '
@l:     cpy #COLS
        bcs @done
        sta (SCRP),y
        iny
        bne @l
@done:  rts

; Moves every row up by one and clears the bottom row: about 7100 cycles.
SCROLL: ldx #COLS - 1
@col:
.repeat ROWS - 1, r
        lda SCREEN + 64 * (r + 1), x
        sta SCREEN + 64 * r, x
.endrepeat
        lda #' '
        sta SCREEN + 64 * (ROWS - 1), x
        dex
        bpl @col
        rts

; The cursor to row X (0-15), column Y (0-47); carry set, and the cursor
; where it was, when either lies off the screen.
LOCATE: cpx #ROWS
        bcs @off
        cpy #COLS
        bcs @off
        stx CURROW
        sty CURCOL
        jsr SETROW
        clc
@off:   rts

; Cursor to the start of the next row, scrolling at the bottom. Keeps A, X, Y.
NEWLINE:
        pha
        txa
        pha
        tya
        pha
        lda #0
        sta CURCOL
        lda CURROW
        cmp #ROWS - 1
        bcs @scroll
        inc CURROW
        bne @set
@scroll:
        jsr KBPOLL              ; (a row printed and a scroll take more than
        jsr SCROLL              ; a frame)
        ldx #256 - (ROWS - 1)   ; the links move up with their rows
@lk:    lda LINKS + 1 - (256 - (ROWS - 1)),x
        sta LINKS - (256 - (ROWS - 1)),x
        inx
        bne @lk
@set:   jsr SETROW              ; the new row starts a line of its own
        lda #0
        sta LINKS,x
POLLRET:
        jsr KBPOLL              ; keys typed while the firmware prints are kept
        pla                     ; (KEEPKEYS ends here too)
        tay
        pla
        tax
        pla
        rts

; Prints A; CR (13) ends the row: the rest of it is cleared and the cursor
; goes to the next row. Keeps X, Y.
PUTCH:  cmp #CR
        bne PUTRAW
        pha
        tya
        pha
        jsr CLRROW
        lda CURCOL              ; at a row's start (the text before it ended
        bne @nl                 ; at the last column): no link to the row above
        ldy CURROW
        sta LINKS,y
@nl:    pla
        tay
        pla
        jmp NEWLINE

; Prints A as a glyph at the cursor and moves the cursor on; after column 47
; it goes to the next row, linked to this one. Keeps A, X, Y.
PUTRAW: pha
        sty PUTY
        ldy CURCOL
        sta (SCRP),y
        iny
        cpy #COLS
        bcc @same
        jsr NEWLINE
        lda #1
        ldy CURROW
        sta LINKS,y
        bne @done
@same:  sty CURCOL
@done:  ldy PUTY
        pla
        rts

; Prints the zero-terminated text that follows the JSR, and returns after it.
; Changes A and Y.
PRIMM:  pla
        sta SPTR
        pla
        sta SPTR+1
@next:  inc SPTR
        bne @get
        inc SPTR+1
@get:   ldy #0
        lda (SPTR),y
        beq @end
        jsr PUTCH
        jmp @next
@end:   lda SPTR+1
        pha
        lda SPTR
        pha
        rts

; Prints A as two hexadecimal digits. Changes A.
PRHEX:  pha
        lsr
        lsr
        lsr
        lsr
        jsr @digit
        pla
@digit: and #$0F
        cmp #10
        bcc @dec
        adc #6                  ; carry is set: 10 becomes 'A' below
@dec:   adc #'0'
        jmp PUTCH

; Shows the cursor glyph at the cursor, keeping the code beneath it.
CURSHOW:
        lda CURVIS
        bne @done
        ldy CURCOL
        lda (SCRP),y
        sta UNDER
        lda #CURSOR
        sta (SCRP),y
        sta CURVIS
@done:  rts

; Puts back the code under the cursor.
CURHIDE:
        lda CURVIS
        beq @done
        ldy CURCOL
        lda UNDER
        sta (SCRP),y
        lda #0
        sta CURVIS
@done:  rts

; --- speaker ------------------------------------------------------------------
; A tone of 1 kHz for 0.2 s (TONE's). Keeps A, X, Y.
BEEP:   pha
        txa
        pha
        tya
        pha
        lda #<BEEPTONE
        ldx #>BEEPTONE
        jsr TONE
        pla
        tay
        pla
        tax
        pla
        rts
BEEPTONE:
        .word 1000, 200

; A tone: A (low), X (high) point at two 16-bit numbers, the frequency in Hz
; (20-8000) and the length in milliseconds. The speaker flips every half
; period, counted to the cycle (1052632 a second), and ends at the level it
; started from. The keyboard is looked at every n half periods, n a power of
; two that keeps the span within LOOKMAX cycles (a longer half period has
; one more in its middle), so that keys typed meanwhile join the queue; a look
; takes as many cycles each time, and they come out of the waits, so the
; pitch stays (a frame with a new key costs some more). A Ctrl+C ends the
; tone, left in the queue. Carry set, and no sound, for a frequency out of
; range. Changes A, X, Y.
T_HALF   = VAL                  ; 2: the half period in cycles
T_WAIT   = ADR1                 ; 2: its wait, once the frequency is used
T_WL     = ADR2                 ; 2: the wait of a half period with a look
T_N0     = PTR                  ; 4: the cycles to go, then the half periods, then
T_N2     = SPTR                 ;    the looks to come: PTR, SPTR
T_N      = CNT                  ; n, the half periods from look to look
T_PAR    = LINP                 ; bit 0: the number of half periods is odd
LOOKMAX  = 14000
TONEOVER = 56                   ; the cycles of a half period besides its wait
LOOK     = 385                  ; the cycles a look adds to its half period
TONE:   sta PTR
        stx PTR+1
        ldy #3
@cp:    lda (PTR),y
        sta ADR1,y              ; ADR1 the frequency, ADR2 the length
        dey
        bpl @cp
        lda ADR1
        cmp #<20
        lda ADR1+1
        sbc #>20
        bcc @bad
        lda #<8000
        cmp ADR1
        lda #>8000
        sbc ADR1+1
        bcs @ok
@bad:   sec
        rts
@ok:    lda ADR1+1              ; the half period: 526316 / frequency,
        lsr                     ; rounded (half the frequency added first)
        tax
        lda ADR1
        ror
        clc
        adc #<526316
        sta T_HALF
        txa
        adc #>526316
        sta T_HALF+1
        lda #^526316
        adc #0
        sta LINP
        lda #0
        sta TMP                 ; the remainder
        sta TMP2
        ldx #24
@div:   asl T_HALF
        rol T_HALF+1
        rol LINP
        rol TMP
        rol TMP2
        lda TMP
        sec
        sbc ADR1
        tay
        lda TMP2
        sbc ADR1+1
        bcc @dn
        sta TMP2
        sty TMP
        inc T_HALF
@dn:    dex
        bne @div
        lda #0                  ; the cycles to go: 1053 a millisecond
        sta T_N2
        sta T_N2+1
        ldx #16
@mul:   lsr ADR2+1
        ror ADR2
        bcc @mn
        lda T_N2
        clc
        adc #<1053
        sta T_N2
        lda T_N2+1
        adc #>1053
        sta T_N2+1
@mn:    ror T_N2+1
        ror T_N2
        ror T_N0+1
        ror T_N0
        dex
        bne @mul
        lda #0                  ; the half periods: cycles / half period
        sta TMP
        sta TMP2
        ldx #32
@dv2:   asl T_N0
        rol T_N0+1
        rol T_N2
        rol T_N2+1
        rol TMP
        rol TMP2
        lda TMP
        sec
        sbc T_HALF
        tay
        lda TMP2
        sbc T_HALF+1
        bcc @dn2
        sta TMP2
        sty TMP
        inc T_N0
@dn2:   dex
        bne @dv2
        lda T_N0                ; none: no sound
        ora T_N0+1
        ora T_N2
        bne @some
        clc
        rts
@some:  lda T_N0
        sta T_PAR
        jsr @less               ; N - 1, for the looks
        lda T_HALF              ; the wait: the half period less the loop's
        sta TMP                 ; own cycles
        sec
        sbc #TONEOVER
        sta T_WAIT
        lda T_HALF+1
        sta TMP2
        sbc #0
        sta T_WAIT+1
        lda #0                  ; n = 2^X half periods from look to look,
        sta T_WA                ; doubled while twice as many fit
        sta T_WA+1
        tax
        jsr @fits
        bcc @long
@k:     asl TMP
        rol TMP2
        jsr @fits
        bcc @kd
        inx
        cpx #7
        bcc @k
        bcs @kd
@long:  lda T_WAIT+1            ; a half period longer than LOOKMAX: half of
        lsr                     ; its wait before the look
        sta T_WA+1
        lda T_WAIT
        ror
        sta T_WA
@kd:    stx TMP
        lda #1
@nk:    dex
        bmi @nd
        asl
        bne @nk
@nd:    sta T_N
        sec                     ; the first look after (N - 1) % n + 1 half
        sbc #1                  ; periods, then one after each n: (N - 1) / n
        and T_N0                ; looks to come
        clc
        adc #1
        pha
        ldx TMP
@sh:    dex
        bmi @sd
        lsr T_N2
        ror T_N0+1
        ror T_N0
        jmp @sh
@sd:    lda T_WAIT              ; the wait with a look: LOOK cycles less; where
        sec                     ; that is too short, r cycles less in each half
        sbc T_WA                ; period make up (n - 1) * r more for it
        tay
        lda T_WAIT+1
        sbc T_WA+1
        tax
        tya
        sec
        sbc #<LOOK
        sta T_WL
        txa
        sbc #>LOOK
        sta T_WL+1
        ldx #0
@r:     bit T_WL+1
        bpl @rd
        inx
        ldy T_N                 ; n - 1
        dey
        tya
        clc
        adc T_WL
        sta T_WL
        bcc @r
        inc T_WL+1
        bcs @r
@rd:    stx TMP
        lda T_WAIT
        sec
        sbc TMP
        sta T_WAIT
        bcs @go
        dec T_WAIT+1
@go:    pla
        tay                     ; the half periods to the first look
@half:  sta SPEAKER
        dey
        beq @look
        lda T_WAIT
        ldx T_WAIT+1
@wait:  jsr WAITAX
        jmp @half
@look:  lda T_N0                ; no look to come: the end
        ora T_N0+1
        ora T_N2
        beq @end
        jsr KBPOLL              ; a look (as many cycles each time when no
        php                     ; frame is new), and one more after a long
        lda T_WA                ; half period's first part
        ldx T_WA+1
        jsr WAITAX
        jsr KBPOLL
        bcs @new
        plp
        bcc @more
        php
@new:   plp
        lda QLEN                ; a new frame: a Ctrl+C (at the queue's head,
        beq @more               ; see DECODE) ends the tone
        lda QFLAG
        beq @more
        lda QCODE
        cmp #K_CTRLC
        beq @end
@more:  jsr @less               ; a look less
        ldy T_N
        lda T_WL
        ldx T_WL+1
        jmp @wait
@end:   lda T_N                 ; the level back: the flips made are N less
        lsr                     ; n times the looks to come
        lda #0
        bcc @ev
        lda T_N0
@ev:    eor T_PAR
        lsr
        bcc @even
        sta SPEAKER
@even:  clc
        rts
; T_N0, T_N0+1, T_N2 less 1, in as many cycles each time.
@less:  lda T_N0
        sec
        sbc #1
        sta T_N0
        lda T_N0+1
        sbc #0
        sta T_N0+1
        lda T_N2
        sbc #0
        sta T_N2
        rts
; Carry set when TMP/TMP2 <= LOOKMAX.
@fits:  lda #<LOOKMAX
        cmp TMP
        lda #>LOOKMAX
        sbc TMP2
        rts

; Waits A (low) + 256 * X (high) cycles and 39 more, its JSR and RTS
; counted. Changes A, X.
WAITAX: sec
@w:     sbc #5                  ; 5 cycles for each 5
        bcs @w
        adc #5                  ; the 0-4 left over, one by one
        lsr
        bcs @r1
@r1:    lsr
        bcc @r2
        bit $00
@r2:    lsr
        bcc @r3
        nop
        bit $00
@r3:    txa                     ; then the pages: 256 cycles each
        beq @done
        nop
@pg:    sec
        lda #240
        bit $00
@p:     sbc #5
        bcs @p
        dex
        bne @pg
@done:  rts

; A key click: a pulse of about 100 cycles. Keeps A, Y.
CLICK:  sta SPEAKER
        ldx #20
@wait:  dex
        bne @wait
        sta SPEAKER
        rts

; --- keyboard -----------------------------------------------------------------
; Waits for the next frame: returns as soon as a row differs from SNAP (the
; rows change only at a frame's start), SNAP then holding the new rows, or
; after 20382 cycles, a little more than the longest frame, with SNAP as it
; was. Changes A, X.
NEXTFRAME:
        lda #FRAMEWAIT
        sta TIMC
@pass:  ldx #7                  ; 2
@row:   lda KBROW,x             ; 4
        cmp SNAP,x              ; 4
        bne @changed            ; 2
        dex                     ; 2
        bpl @row                ; 3, 2 at the end: 7 * 15 + 14 = 119
        dec TIMC                ; 5
        bne @pass               ; 3: 129 a pass
        rts
@changed:
        jmp TAKEROWS

; Between two rows of output: if a new frame shows in the rows, decode it,
; so that keys typed meanwhile wait in the queue; carry set when it did.
; Without one it takes as many cycles each time. Changes A, X, Y.
KBPOLL: ldx #7
@row:   lda KBROW,x
        cmp SNAP,x
        bne @changed
        dex
        bpl @row
        clc
        rts
@changed:
        jsr TAKEROWS
        jsr KBFRAME
        sec
        rts

; As KBPOLL, keeping A, X and Y, and quicker without a new frame: the rows'
; XOR is compared with SNAPX first (see TAKEROWS).
KEEPKEYS:
        pha
        lda KBROW
        and #$1F
        eor KBROW+1
        eor KBROW+2
        eor KBROW+3
        eor KBROW+4
        eor KBROW+5
        eor KBROW+6
        eor KBROW+7
        cmp SNAPX
        bne @poll
        pla
        rts
@poll:  txa
        pha
        tya
        pha
        jmp POLLRET

; Copies the rows into SNAP (a frame reads alike throughout), and their XOR
; into SNAPX: a program that compares it with the rows' own XOR sees a new
; frame in fewer cycles than KBPOLL (row $BFE0's Ctrl, Alt and Shift are
; left out: they change only with a key that shows too). A Ctrl+C queued
; changes SNAPX (DECODE), so that the comparison finds it too. Changes A, X.
TAKEROWS:
        ldx #7
@copy:  lda KBROW,x
        sta SNAP,x
        dex
        bpl @copy
        lda SNAP
        and #$1F
        ldx #7
@xor:   eor SNAP,x
        dex
        bne @xor
        sta SNAPX
        rts

; Decodes the frame in SNAP: the key that went down in the previous frame is
; decided with this frame's Shift and queued; this frame's new keys wait for
; the next frame; a held key repeats.
KBFRAME:
        lda #NOKEY
        sta NEWK
        sta NEWH
        ldx #0
@row:   lda SNAP,x
        eor #$FF                ; a set bit for each key down
        cpx #0
        bne @keys
        and #$1F                ; row $BFE0: Ctrl, Alt and Shift are no keys
@keys:  cmp #0
        beq @nextrow
        sta TMP
        txa
        asl
        asl
        asl
        sta TMP2                ; key number: 8 * row + bit
@bit:   lsr TMP
        bcc @nextbit
        ldy TMP2
        lda KEYTYPE,y
        beq @nextbit
        and #$40
        bne @held
        lda NEWK                ; the first character key counts ("<" presses two)
        cmp #NOKEY
        bne @nextbit
        sty NEWK
        jmp @nextbit
@held:  lda NEWH
        cmp #NOKEY
        bne @nextbit
        sty NEWH
@nextbit:
        inc TMP2
        lda TMP
        bne @bit
@nextrow:
        inx
        cpx #8
        bne @row

        lda SNAP                ; this frame's Shift belongs to the previous frame's key
        eor #$FF
        and #$80
        sta SHIFTF
        lda PENDK
        cmp #NOKEY
        beq @nopend
        jsr DECODE
@nopend:
        lda HPEND
        cmp #NOKEY
        beq @nohpend
        tay                     ; Up is the Down key with Shift
        lda KEYLO,y
        bit SHIFTF
        bpl @down
        lda KEYHI,y
@down:  sta HCODE
        jsr PUSHCTL
        lda #0
        sta HTIME
        lda #NOKEY
        sta HPEND
@nohpend:
        lda NEWK
        sta PENDK
        lda SNAP
        eor #$FF
        sta PENDMOD

        lda NEWH
        cmp HKEY
        beq @same
        sta HKEY                ; a held key went down (or none is down now)
        sta HPEND
        rts
@same:  cmp #NOKEY
        beq @done
        ldx HTIME
        inx
        cpx #REPDELAY
        bcc @count
        lda HCODE
        jsr PUSHCTL
        ldx #REPDELAY - REPRATE
@count: stx HTIME
@done:  rts

; Queues the character for key PENDK, with SHIFTF and PENDMOD.
DECODE: ldy PENDK
        lda KEYTYPE,y
        sta TMP
        and #4
        beq @notctl
        lda KEYLO,y             ; Enter
        jmp PUSHCTL
@notctl:
        lda TMP
        and #2
        beq @sign
        lda PENDMOD             ; a letter: graphics first
        and #$40
        beq @nograph
        lda KEYLO,y
        sec
        sbc #'a'
        cmp #26
        bcs @nograph            ; the Croatian letters stay letters
        tax
        lda GRAPHICS,x
        jmp PUSHCHR
@nograph:
        lda PENDMOD
        and #$20
        beq @noctrl
        lda KEYLO,y             ; Ctrl+letter: 1-26
        sec
        sbc #'a' - 1
        cmp #27
        bcs @drop
        cmp #K_CTRLA
        bne @ctrl
        lda CAPS                ; Ctrl+A toggles the capitals lock
        eor #$FF
        sta CAPS
        jmp CLICK
@ctrl:  cmp #K_CTRLC             ; a break: the keys typed before it go, so
        bne @pctl               ; that it heads the queue, and SNAPX changes,
        ldx #0                  ; so that a program that compares it with the
        stx QLEN                ; rows looks at once
        ldx SNAPX
        dex
        stx SNAPX
@pctl:  jmp PUSHCTL
@noctrl:
        lda CAPS                ; the capitals lock turns Shift round for letters
        and #$80
        eor SHIFTF
        sta SHIFTF
        jmp @pick
@sign:  lda PENDMOD
        and #$20
        bne @drop               ; Ctrl with a sign: nothing
@pick:  lda KEYLO,y
        bit SHIFTF
        bpl @push
        lda KEYHI,y
@push:  jmp PUSHCHR
@drop:  rts

; Queues A as a character (PUSHCHR) or a control code (PUSHCTL) and clicks.
PUSHCHR:
        ldx #0
        beq PUSH
PUSHCTL:
        ldx #1
PUSH:   pha
        txa
        ldx QLEN
        cpx #QMAX
        bcs @full
        sta QFLAG,x
        pla
        sta QCODE,x
        inc QLEN
        jmp CLICK
@full:  pla
        rts

; Waits for a key with a blinking cursor. Returns the character in A with
; carry clear, or a control code with carry set (K_ENTER, K_BACK, K_ESC,
; the arrows K_LEFT..K_DOWN, Ctrl+letter 1-26). Keeps X, Y.
GETKEY: txa
        pha
        tya
        pha
        lda #0
        sta BLINKC
        jsr CURSHOW
@wait:  lda QLEN
        bne @got
        jsr NEXTFRAME
        jsr KBFRAME
        inc BLINKC
        lda BLINKC
        and #BLINK - 1
        bne @wait
        lda CURVIS
        beq @show
        jsr CURHIDE
        jmp @wait
@show:  jsr CURSHOW
        jmp @wait
@got:   jsr CURHIDE
        lda QCODE
        sta TMP
        lda QFLAG
        sta TMP2
        ldx #0
@shift: inx                     ; the others move up
        cpx QLEN
        bcs @moved
        lda QCODE,x
        sta QCODE-1,x
        lda QFLAG,x
        sta QFLAG-1,x
        bcc @shift
@moved: dec QLEN
        pla
        tay
        pla
        tax
        lda TMP2
        lsr                     ; carry: control code
        lda TMP
        rts

; Takes a key without waiting: decodes a new frame if there is one, then
; returns as GETKEY does, or A = 0 with carry clear when no key waits.
POLLKEY:
        jsr KEEPKEYS
        lda QLEN
        beq @none
        jmp GETKEY
@none:  clc
        rts

; --- memory -------------------------------------------------------------------
; Moves a block: A (low), X (high) point at three 16-bit numbers, where it
; is, where it goes and its length. The two may overlap. The keyboard is
; looked at after each page, so keys typed meanwhile join the queue. Changes
; A, X, Y.
MOVE:   sta PTR
        stx PTR+1
        ldy #5                  ; VAL the length, ADR1 from, ADR2 to
        lda (PTR),y
        sta VAL+1
        dey
        lda (PTR),y
        sta VAL
@cp:    dey
        lda (PTR),y
        sta ADR1,y
        tya
        bne @cp
        lda ADR2
        cmp ADR1
        lda ADR2+1
        sbc ADR1+1
        bcs @up
        ldx VAL+1               ; down: from the first byte on, whole pages
        beq @part               ; first
@dpg:   lda (ADR1),y
        sta (ADR2),y
        iny
        bne @dpg
        inc ADR1+1
        inc ADR2+1
        jsr KEEPKEYS
        dex
        bne @dpg
@part:  ldx VAL
        beq @done
@dp:    lda (ADR1),y
        sta (ADR2),y
        iny
        dex
        bne @dp
@done:  rts
@up:    lda ADR1+1              ; up: from the last byte back, the part
        clc                     ; beyond the whole pages first
        adc VAL+1
        sta ADR1+1
        lda ADR2+1
        clc
        adc VAL+1
        sta ADR2+1
        ldx VAL+1
        ldy VAL
        beq @pages
@up1:   dey
        lda (ADR1),y
        sta (ADR2),y
        tya
        bne @up1
@pages: txa
        beq @done
@upg:   dec ADR1+1
        dec ADR2+1
@up2:   dey
        lda (ADR1),y
        sta (ADR2),y
        tya
        bne @up2
        jsr KEEPKEYS
        dex
        bne @upg
        rts

; The key matrix, key number 8 * row + bit: its type, its character without
; and with Shift. Row $BFE0 bits 5-7 (Ctrl, Alt, Shift) are modifiers.
KEYTYPE:
        .byte T_HELD,   T_HELD,   T_ENTER,  T_HELD,   T_CHAR,   T_NONE,   T_NONE,   T_NONE    ; $BFE0
        .byte T_CHAR,   T_HELD,   T_CHAR,   T_CHAR,   T_CHAR,   T_LETTER, T_LETTER, T_LETTER  ; $BFE1
        .byte T_LETTER, T_HELD,   T_CHAR,   T_CHAR,   T_CHAR,   T_LETTER, T_LETTER, T_LETTER  ; $BFE2
        .byte T_LETTER, T_CHAR,   T_LETTER, T_CHAR,   T_LETTER, T_LETTER, T_LETTER, T_LETTER  ; $BFE3
        .byte T_LETTER, T_CHAR,   T_LETTER, T_CHAR,   T_CHAR,   T_LETTER, T_LETTER, T_LETTER  ; $BFE4
        .byte T_LETTER, T_CHAR,   T_LETTER, T_CHAR,   T_CHAR,   T_LETTER, T_LETTER, T_LETTER  ; $BFE5
        .byte T_CHAR,   T_CHAR,   T_LETTER, T_CHAR,   T_CHAR,   T_LETTER, T_LETTER, T_LETTER  ; $BFE6
        .byte T_LETTER, T_CHAR,   T_LETTER, T_CHAR,   T_LETTER, T_LETTER, T_CHAR,   T_CHAR    ; $BFE7
KEYLO:
        .byte K_BACK, K_RIGHT, K_ENTER, K_ESC, 247, 0, 0, 0                 ; Bksp Right Enter Esc div
        .byte '^', K_DOWN, ':', '1', 164, 'q', 'a', 'y'                     ; currency sign
        .byte 240, K_LEFT, ';', '2', '/', 'w', 's', 'x'                     ; d stroke
        .byte 154, '-', 230, '3', 158, 'e', 'd', 'c'                        ; s caron, c acute, z caron
        .byte 'p', '0', 232, '4', '.', 'r', 'f', 'v'                        ; c caron
        .byte 'o', '9', 'l', '5', ',', 't', 'g', 'b'
        .byte '}', ']', 'j', '6', ' ', 'z', 'h', 'n'
        .byte 'i', '8', 'k', '7', 'm', 'u', '<', 179                        ; l stroke
KEYHI:
        .byte K_BACK, K_RIGHT, K_ENTER, K_ESC, 247, 0, 0, 0
        .byte '@', K_UP, '*', '!', 164, 'Q', 'A', 'Y'
        .byte 208, K_LEFT, '+', '"', '?', 'W', 'S', 'X'                     ; D stroke
        .byte 138, '=', 198, '#', 142, 'E', 'D', 'C'                        ; S caron, C acute, Z caron
        .byte 'P', '0', 200, '$', '>', 'R', 'F', 'V'                        ; C caron
        .byte 'O', ')', 'L', '%', '<', 'T', 'G', 'B'
        .byte '}', ']', 'J', '&', ' ', 'Z', 'H', 'N'
        .byte 'I', '(', 'K', '7', 'M', 'U', '<', 179

; With Alt or the graphics lock, the letters give graphics: a-o the quarter
; blocks $11-$1F, p a cross, q-z lines and corners.
GRAPHICS:
        .byte $11, $12, $13, $14, $15, $16, $17, $18, $19, $1A, $1B, $1C, $1D  ; a-m
        .byte $1E, $1F, $0B, $01, $02, $03, $04, $05, $06, $07, $08, $09, $0A  ; n-z

; --- interrupts ---------------------------------------------------------------
; BRK shows the registers and returns to the prompt; an IRQ (nothing in the
; machine raises one) returns at once.
IRQBRK: sta SAVA
        pla
        pha
        and #$10
        bne @brk
        lda SAVA
        rti
@brk:   stx SAVX
        sty SAVY
        pla
        sta SAVP
        pla                     ; the address pushed is the BRK's own + 2
        sec
        sbc #2
        sta SAVPC
        pla
        sbc #0
        sta SAVPC+1
        tsx
        stx SAVS
        cld
        jmp MONBRK

; NMI breaks into the monitor the same way, showing where it struck.
NMI:    sta SAVA
        stx SAVX
        sty SAVY
        pla
        sta SAVP
        pla
        sta SAVPC
        pla
        sta SAVPC+1
        tsx
        stx SAVS
        cld
        jmp MONNMI

.segment "VECTORS"
        .word NMI, RESET, IRQBRK
