; Kavor BASIC, BAS01.rom-BAS04.rom ($C000-$DFFF): a floating-point BASIC
; entered from the monitor's BASIC command. Written in UTF-8; the build turns
; it into Windows-1250 before assembling, and cuts the 8 KiB into the four
; images.
;
; It reaches the screen, the keyboard and the speaker only through the
; kernel's jump table, and the monitor's screen editor through $F006 (it
; reads the cursor's column, the key queue and the keyboard rows too). Keys
; typed while it works must not be lost: the machine shows a typed key for
; one frame only, so nothing may run longer than a frame without a look at
; the rows (JKEEP, or NEWSTT's own before each statement); the kernel's
; printing looks at each new row.
;
; Memory: zero page $00-$DF is ours (the kernel keeps $E0-$FF); page 3 holds
; the entered line, $0400-$05FF the string collector's table, $0600-$07FF
; the stack of FOR and GOSUB, $0800-$09FF the buffers and the temporary
; strings. The program, its variables, arrays and strings lie from $2001 up
; to the screen at $B00F: $2000 is a port that always reads 0, so no area
; holds it; it serves as the zero before the first line.
;
; A program line: its length (header and end included), its number (low,
; high), the text with the keywords as tokens ($80 up) and each number as
; $01 and 5 bytes of floating point, and a 0. A length of 0 ends the program.
;
; Numbers: 5 bytes, an exponent (0 for zero, else 128 + the power of two)
; and 32 bits of mantissa with its top bit, always 1, replaced by the sign.
; In the accumulator FAC the mantissa has a ninth rounding byte.

.include "Kavor.inc"

; The kernel's jump table and the monitor's editor.
JWARM    = $F803        ; back to the monitor
JPUTCH   = $F806        ; print A
JBEEP    = $F80F
JCLS     = $F812
POLLKEY  = $F81B        ; a key without waiting: A = 0 and carry clear if none
JTONE    = $F81E        ; a tone: A, X point at the frequency and the length
JLOCATE  = $F821        ; the cursor to row X, column Y: carry set if off the screen
JKEEP    = $F824        ; a look at the keyboard, its keys queued; keeps A, X, Y
JMOVE    = $F827        ; moves memory: A, X point at from, to, length
MONEDIT  = $F006        ; the monitor's screen editor: LINBUF, carry set = Esc
MONEDITL = $F009        ; the same for a line of two rows: LINBUF, LINROW2

; --- zero page ------------------------------------------------------------------
CHRGET   = $00          ; 24 bytes: the text reader, copied here from ZPCODE
CHRGOT   = $06
TXTPTR   = $07
FACEXP   = $18
FAC1     = $19
FAC2     = $1A
FAC3     = $1B
FAC4     = $1C
FACRND   = $1D
FACSGN   = $1E
ARGEXP   = $1F
ARG1     = $20
ARG2     = $21
ARG3     = $22
ARG4     = $23
ARGRND   = $24
ARGSGN   = $25
RES1     = $26          ; 5: product and quotient
RESSGN   = $2B
VARTAB   = $2C          ; start of the simple variables, end of the program + 1
ARYTAB   = $2E          ; start of the arrays
STREND   = $30          ; end of the arrays
FRETOP   = $32          ; bottom of the strings
CURLIN   = $34          ; number of the running line
CURLPTR  = $36          ; its header
OLDTXT   = $38          ; where CONT goes on (high byte 0: it cannot)
OLDLIN   = $3A
OLDLPTR  = $3C
DATPTR   = $3E          ; READ's place in the DATA
VARPNT   = $40          ; the value of the variable PTRGET found
VARNAM   = $42          ; 2: its name
DIMFLG   = $44          ; $80 while DIM makes an array (follows VARNAM)
VARTYP   = $45          ; type of VARPNT: 0 number, $80 integer, $FF string
BSP      = $46          ; top of the FOR/GOSUB stack
TDSP     = $48          ; 4 * temporary strings in use
P1       = $4A
P2       = $4C
P3       = $4E
MP       = $50          ; pointer of the number moves
LINNUM   = $52          ; a 16-bit integer
DIRECT   = $54          ; $80 while the entered line runs
T0       = $55          ; 4 scratch bytes
T1       = $56
T2       = $57
T3       = $58
DEXP     = $59
NDIG     = $5A
LOST     = $5B
OVB      = $5C
QB       = $5D
SEED     = $5E          ; 5: the last random number
SRCPTR   = $9D          ; 2: where INPUT and READ take their items
FORLIM   = $97          ; 5: FOR's limit while its step is read
FORPNT   = $64          ; 2
FORTYP   = $66
OPMASK   = $67
CNTR     = $68
FLAGS    = $69
OUTIX    = $6A
INLEN    = $6B
SUBS     = $6C          ; 4: array subscripts
VALTYP   = $70          ; type of FAC: 0 number, $FF string
NDIMS    = $71
ELSIZE   = $72
LCNT     = $73          ; 0, or LIST only counting: 256 - 98 + characters
GCLEN    = $74          ; a descriptor's place in DESC
BESTA    = $75          ; 2: the string to move next
BESTL    = $77          ; its length
LIMIT    = $78          ; 2: where a line is stored
GCP      = LIMIT        ; 2: the collector's row of low bytes (no line is
                        ; stored while it runs)
NEWTOP   = $7A          ; 2: the lowest string moved
SAVLIN   = $7C          ; 2
DESC     = $7E          ; 2: the descriptors' pointer
GCEND    = $80          ; 2: the end of an array
GCLO     = $82          ; a descriptor's address, low byte
BDESC    = $83          ; 2: the descriptor of the string to move
GCPAGE   = $85          ; the top page of the collector's window
TMPA     = $87          ; 7: a whole FAC (CMPK)
TMPB     = $8E          ; 5
TMPC     = $B0          ; 5
TMPD     = $B5          ; 5
TMPE     = $BA          ; 5
PX       = $BF          ; 5: x of the polynomials
PT       = $C4          ; the coefficient of the polynomials
TSIGN    = $C5          ; the sign of SIN's and ATN's x
ATNINV   = $C6          ; $FF when ATN took 1 / x
RAWM     = $93
INNAME   = $94
STARTC   = $95
DOTFLG   = $9C
DIMS     = $A7          ; 4: the sizes of a new array
QUOTE    = $AB
GCLOW    = $AC          ; the page below the collector's window
GCTB     = $AD          ; the first page of its table
GCQ      = $AE          ; 2: its row of high bytes
GCTK     = $63          ; the pages of its window

; --- RAM ---------------------------------------------------------------------------
TOKBUF   = $0300        ; the entered line, tokenized, with a line header
GCTABL   = $0400        ; the collector's table for a window of one page:
GCTABH   = $0500        ; descriptors' low and high bytes by their strings' low bytes
BSTK     = $0600        ; FOR/GOSUB stack, growing down from $0800
BSTKEND  = $0800
RAWBUF   = $0800        ; the entered line, 0-terminated (97 bytes)
INBUF    = $0840        ; INPUT's row: a ',' then the text (over RAWBUF: the
                        ; two are never in use at once)
NUMBUF   = $0880        ; a number printed
DIGBUF   = $08A0
TDS      = $0900        ; 16 temporary strings: length, address, 1 if new
TDSMAX   = 64
TXTTAB   = $2001
MEMSIZ   = $B00F

CONSTTOK = $01
FORTOK   = 2            ; FOR/GOSUB stack entry types
GOSUBTOK = 1
FORSIZE  = 20
GOSSIZE  = 7

; --- tokens ------------------------------------------------------------------------
T_END    = $80
T_FOR    = $81
T_NEXT   = $82
T_DATA   = $83
T_INPUT  = $84
T_DIM    = $85
T_READ   = $86
T_LET    = $87
T_GOTO   = $88
T_RUN    = $89
T_IF     = $8A
T_RESTORE = $8B
T_GOSUB  = $8C
T_RETURN = $8D
T_REM    = $8E
T_STOP   = $8F
T_ON     = $90
T_POKE   = $91
T_PRINT  = $92
T_CONT   = $93
T_LIST   = $94
T_LAST   = $9B          ; the last statement
T_TAB    = $9C
T_SPC    = $9D
T_THEN   = $9E
T_TO     = $9F
T_STEP   = $A0
T_NOT    = $A1
T_AND    = $A2
T_OR     = $A3
T_SGN    = $A4          ; first function
T_STR    = $B1          ; first with a string result
T_RND    = $A9
T_LEN    = $B3          ; first with a string argument
T_LEFT   = $B6          ; the rest parse their own arguments
T_INKEY  = $B9          ; the last function, and the last token
T_GOTO2  = $BA          ; "GO TO", read as GOTO

; --- error numbers -------------------------------------------------------------------
E_SYN    = 0
E_MEM    = 1
E_DIV0   = 2
E_BREAK  = 3
E_NEXT   = 4
E_RETURN = 5
E_LINE   = 6
E_OVF    = 7
E_VAL    = 8
E_TYPE   = 9
E_LONG   = 10
E_DATA   = 11
E_SUB    = 12
E_REDIM  = 13
E_CONT   = 14
E_CPLX   = 15
E_NEST   = E_MEM
E_ROW    = E_LONG

.segment "BASIC"

        jmp BASENTRY            ; $C000: the monitor's BASIC command

; Numbers used by the arithmetic, all in one page (see MOVAMK).
KPAGE:
ZERO5:  .byte 0, 0, 0, 0, 0
CRNDA:  .byte $8E, $19, $74, $00, $00   ; 9821
CRNDB:  .byte $7E, $58, $66, $1A, $E7   ; 0.211327
C10:    .byte $84, $20, $00, $00, $00   ; 10
CHALF:  .byte $80, $00, $00, $00, $00   ; 0.5
CONE:   .byte $81, $00, $00, $00, $00   ; 1
C1E9:   .byte $9E, $6E, $6B, $28, $00   ; 1E9
C1E8:   .byte $9B, $3E, $BC, $20, $00   ; 1E8
CMONE:  .byte $81, $80, $00, $00, $00   ; -1
CTWO:   .byte $82, $00, $00, $00, $00   ; 2
CSQRH:  .byte $80, $35, $04, $F3, $34   ; 1 / sqrt 2
CLN2B:  .byte $78, $31, $72, $17, $F8   ; LOG 2 / 256
CLOG2E: .byte $81, $38, $AA, $3B, $29   ; 1 / LOG 2
LOGTAB: .byte 4
        .byte $7E, $71, $D9, $A5, $7D   ; 0.23618181777
        .byte $7F, $12, $19, $52, $4B   ; 0.285349437438
        .byte $7F, $4C, $CD, $4E, $89   ; 0.400003866459
        .byte $80, $2A, $AA, $AA, $6D   ; 0.666666652359
        .byte $82, $00, $00, $00, $00   ; 2
EXPTAB: .byte 7
        .byte $70, $7F, $0B, $C1, $02   ; 1.52019210947E-05
        .byte $74, $22, $35, $0F, $EE   ; 1.54692911477E-04
        .byte $77, $2E, $C5, $38, $45   ; 1.3333922566E-03
        .byte $7A, $1D, $94, $EE, $20   ; 9.61802725367E-03
        .byte $7C, $63, $58, $45, $58   ; 0.0555041035344
        .byte $7E, $75, $FD, $F0, $52   ; 0.240226511982
        .byte $80, $31, $72, $17, $F9   ; 0.693147180728
        .byte $81, $00, $00, $00, $00   ; 1
C1O2PI: .byte $7E, $22, $F9, $83, $6E   ; 1 / 2pi
CQUART: .byte $7F, $00, $00, $00, $00   ; 0.25
C3QUART:.byte $80, $40, $00, $00, $00   ; 0.75
CPI2:   .byte $81, $49, $0F, $DA, $A2   ; pi / 2
SINTAB: .byte 5
        .byte $84, $E6, $1A, $2D, $7C   ; -14.3813910352
        .byte $86, $28, $07, $FB, $FC   ; 42.0077971837
        .byte $87, $99, $68, $89, $01   ; -76.704170255
        .byte $87, $23, $35, $DF, $E1   ; 81.6052236902
        .byte $86, $A5, $5D, $E7, $28   ; -41.3417020969
        .byte $83, $49, $0F, $DA, $A2   ; 6.28318530705
ATNTAB: .byte 10
        .byte $77, $0F, $03, $C2, $05   ; 1.0911154118E-03
        .byte $79, $EB, $E8, $FC, $82   ; -7.19940499846E-03
        .byte $7B, $36, $78, $CA, $6A   ; 0.0222743943586
        .byte $7C, $B5, $B0, $3E, $D0   ; -0.0443575338017
        .byte $7D, $09, $8B, $C1, $AD   ; 0.0671610956927
        .byte $7D, $B4, $32, $E8, $AE   ; -0.0879877260381
        .byte $7D, $62, $65, $6C, $74   ; 0.110545012756
        .byte $7E, $92, $37, $F5, $D1   ; -0.142791596328
        .byte $7E, $4C, $CB, $C3, $7A   ; 0.19999604636
        .byte $7F, $AA, $AA, $A7, $83   ; -0.333333239352
        .byte $80, $7F, $FF, $FF, $FE   ; 0.999999999628

KEND:
.assert >KPAGE = >KEND, error, "the constants cross a page"

; --- start ---------------------------------------------------------------------------
BASENTRY:
        cld                     ; (the prompt sets the stack and the reader)
        lda #$80                ; the first number from -0.5
        sta SEED
        sta SEED+1
        jsr KEEPPRG             ; (the monitor leaves the cursor at a row's start)
        ldx #M_BANNER
        jsr PRMSG
        jsr FREBYTES
        jsr PRNUM
        ldx #M_FREE
        jsr PRMSG

; --- the prompt --------------------------------------------------------------------
READY:  jsr FRESH
        ldx #M_READY
        jsr PRMSG
MAIN:   ldx #$FF
        txs
        jsr INITZP
        lda #$80
        sta DIRECT
        jsr MONEDITL
        bcs MAIN
        lda LINLONG             ; typed past the row's end
        beq @row
        ldx #E_ROW
        jmp ERROR
@row:   jsr CRUNCH
        lda LINNUM
        ora LINNUM+1
        bne @store
        lda TOKBUF+3
        beq MAIN                ; an empty row
        ldx #>TOKBUF
        stx TXTPTR+1
        stx CURLPTR+1
        ldx #<(TOKBUF + 2)
        stx TXTPTR
        ldx #<TOKBUF
        stx CURLPTR
        jmp STMT
@store: lda #<TOKBUF            ; as LIST would show it: two rows at most
        sta P3
        lda #>TOKBUF
        sta P3+1
        lda #256 - 98           ; (its CR the 97th character)
        sta LCNT
        jsr LISTLINE
        jsr STORELINE           ; (LCNT 0 again after it)
        jmp MAIN

; Copies the text reader into zero page; no temporary strings, and no DIM
; under way (an array named without one is made 0 to 10).
INITZP: ldx #ZPCODEEND - ZPCODE - 1
@l:     lda ZPCODE,x
        sta CHRGET,x
        dex
        bpl @l
RESETTMP:
        lda #0
        sta TDSP
        sta DIMFLG
        sta LCNT
        rts

; The text reader, run in zero page: CHRGET steps on, CHRGOT rereads. A is
; the character, Z set at a statement's end (0 or ':'), C clear for a digit.
ZPCODE:
.org CHRGET
        inc TXTPTR
        bne ZCHRGOT
        inc TXTPTR+1
ZCHRGOT:
        lda $FFFF
        cmp #':'                ; letters and keywords first
        bcs @done
        cmp #' '
        beq CHRGET
        sec
        sbc #'0'
        sec
        sbc #$D0
@done:  rts
.reloc
ZPCODEEND:

; Keeps a stored program that still reads well (lengths, rising numbers,
; a 0 at each end), else starts empty.
KEEPPRG:
        lda #<TXTTAB
        sta P1
        lda #>TXTTAB
        sta P1+1
@line:  ldy #0
        lda (P1),y
        beq @end
        cmp #4
        bcc SCRATCH
        tay                     ; a 0 at its end
        dey
        lda (P1),y
        bne SCRATCH
        iny
        tya
        clc
        adc P1
        sta P1
        bcc @line
        inc P1+1
        jsr JKEEP               ; (a page of lines)
        lda P1+1
        cmp #>MEMSIZ
        bcc @line
        bcs SCRATCH
@end:   ldx P1+1
        ldy P1
        iny
        bne @v
        inx
@v:     sty VARTAB
        stx VARTAB+1
        jmp CLEARC

; NEW: an empty program.
SCRATCH:
        lda #0
        sta TXTTAB
        lda #<(TXTTAB + 1)
        sta VARTAB
        lda #>(TXTTAB + 1)
        sta VARTAB+1
; CLEAR: no variables, arrays or strings; an empty stack; DATA from the start.
CLEARC: lda VARTAB
        sta ARYTAB
        sta STREND
        lda VARTAB+1
        sta ARYTAB+1
        sta STREND+1
        lda #<MEMSIZ
        sta FRETOP
        lda #>MEMSIZ
        sta FRETOP+1
        lda #>BSTKEND
        sta BSP+1
        jsr RESETTMP            ; (A = 0 after it)
        sta BSP                 ; (BSTKEND starts a page)
        sta OLDTXT+1
RESTOREC:
        lda #<(TXTTAB - 1)
        sta DATPTR
        lda #>(TXTTAB - 1)
        sta DATPTR+1
        rts

; --- entering a line -----------------------------------------------------------------
TOOLONG:
        ldx #E_LONG
        jmp ERROR

; Tokenizes the line entered (LINBUF and the row at LINROW2) into TOKBUF:
; LINNUM its number (0 for none), TOKBUF+3 on the text, TOKBUF the length
; with header and end; "Predugačak niz" when that passes 255 bytes.
CRUNCH: ldx #0                  ; the line, its spaces at the end dropped
@cp:    lda LINBUF,x
        sta RAWBUF,x
        inx
        cpx #COLS
        bne @cp
        lda LINROW2+1
        beq @tr
        ldy #0
@cp2:   lda (LINROW2),y
        sta RAWBUF,x
        inx
        iny
        cpy #COLS
        bne @cp2
@tr:    lda #0
        sta RAWBUF,x
        dex
        bmi @trd
        lda RAWBUF,x
        cmp #' '
        beq @tr
@trd:   ldy #<RAWBUF
        sty TXTPTR
        sty RAWM
        sty INNAME
        lda #>RAWBUF
        sta TXTPTR+1
        ldx #3
        stx OUTIX
        jsr CHRGOT              ; (carry clear: a digit)
        php
        jsr LINGET              ; LINNUM 0 when there is no number
        plp
        bcs @next
        lda LINNUM
        ora LINNUM+1
        bne @next
        jmp ERRVAL              ; line 0
@letter:
        lda T1
        ldx #1
        stx INNAME
        bne @copy
@emit:  ldx #0
        stx INNAME
@copy:  jsr @out
@adv:   inc TXTPTR
; RAWBUF lies within one page: only TXTPTR's low byte moves.
@next:  ldy #0
        lda (TXTPTR),y
        beq @end
        ldx RAWM
        beq @normal
        cpx #2
        beq @copy               ; REM: all of the row
        cmp #':'
        bne @rawq
        sty RAWM                ; DATA and LIST end at a ':'
        beq @copy
@rawq:  cmp #'"'
        bne @copy
@str:   sty INNAME              ; a string in quotes, to its quote or the end
        jsr @out
@s1:    inc TXTPTR
        lda (TXTPTR),y
        beq @next
        jsr @out
        cmp #'"'
        bne @s1
        beq @adv
@normal:
        cmp #' '
        beq @emit               ; a space ends a name
        cmp #'"'
        beq @str
        jsr UPCASE
        ldx INNAME
        beq @nname
        jsr ISALNUM
        bcc @copy               ; the name goes on
@nname: cmp #'.'
        beq @num
        jsr CHRGOT              ; (A as typed, carry clear for a digit)
        bcc @num
        cmp #'?'
        bne @nq
        lda #T_PRINT
        bne @emit
@nq:    tax
        bmi @bad
        cmp #' '
        bcc @bad
        jsr UPCASE
        jsr ISALPHA
        bcs @emit
        sta T1
        jsr KWFIND
        bcs @letter
        jsr @out                ; a keyword
        jsr SETRAW
        bpl @next
@bad:   jmp SYNERROR
@end:   jsr @out
        stx TOKBUF
        lda LINNUM
        sta TOKBUF+1
        lda LINNUM+1
        sta TOKBUF+2
        rts
; Puts A into TOKBUF: X the next place.
@out:   ldx OUTIX
        sta TOKBUF,x
        inx
        beq @long
        stx OUTIX
        rts
@long:  jmp TOOLONG
@num:   jsr FIN
        ldy #0
@back:  dec TXTPTR              ; the spaces after the number stay in the text
        lda (TXTPTR),y
        cmp #' '
        beq @back
        inc TXTPTR
        lda #CONSTTOK
        jsr @out
        txa
        ldx #>TOKBUF            ; (TOKBUF starts a page)
        jsr MOVMF
        lda OUTIX
        clc
        adc #5
        sta OUTIX
        bcs @long
        jmp @next

; How the text after token A is kept: RAWM 2 after REM (all of the line), 1
; after DATA and LIST (up to a ':'), else 0. N clear after it.
SETRAW: ldx #2
        cmp #T_REM
        beq @r
        dex
        cmp #T_DATA
        beq @r
        cmp #T_LIST
        beq @r
        dex
@r:     stx RAWM
        rts

; Looks for a keyword at TXTPTR: carry clear, A its token and TXTPTR after
; it; carry set when none begins here.
KWFIND: jsr JKEEP               ; (a row of them takes more than a frame)
        ldx #0                  ; (the keywords take less than a page)
        lda #$80
        sta T0
@kw:    ldy #0
@cmp:   lda (TXTPTR),y
        jsr UPCASE
        eor KEYWORDS,x
        beq @more
        cmp #$80
        beq @found
@skip:  lda KEYWORDS,x          ; on to the next keyword
        inx
        asl
        bcc @skip
        inc T0
        lda KEYWORDS,x
        bne @kw
        sec
        rts
@more:  iny
        inx
        bne @cmp
@found: tya                     ; (only the tokenizer, in RAWBUF's page)
        sec
        adc TXTPTR
        sta TXTPTR
        lda T0
        cmp #T_GOTO2
        bcc @tok
        lda #T_GOTO             ; "GO TO" is GOTO
        clc
@tok:   rts

UPCASE: cmp #'a'
        bcc @done
        cmp #'z' + 1
        bcs @done
        and #$DF
@done:  rts

; Carry clear for a capital letter or a digit in A.
ISALNUM:
        cmp #'0'
        bcc NOTALNUM
        cmp #'9' + 1
        bcc ISDIGIT
; Carry clear for a capital letter in A.
ISALPHA:
        cmp #'A'
        bcc NOTALNUM
        cmp #'Z' + 1
        rts
ISDIGIT:
        clc
        rts
NOTALNUM:
        sec
        rts

; Stores the line in TOKBUF as line LINNUM, replacing one of that number;
; a line without text only deletes.
STORELINE:
        lda VARTAB+1            ; room, with a page to spare
        cmp #>(MEMSIZ - $200)
        bcs SHIFTBAD
        jsr FINDLN
        lda P1                  ; (the carry stays)
        sta LIMIT
        sta P2
        lda P1+1
        sta LIMIT+1
        sta P2+1
        bcc @ins
        ldy #0                  ; the old line goes
        lda (P1),y
        clc
        adc P1
        sta P1
        bcc @d1
        inc P1+1
@d1:    jsr SHIFT
@ins:   lda TOKBUF
        cmp #5
        bcc @done
        lda LIMIT               ; open a gap
        sta P1
        clc
        adc TOKBUF
        sta P2
        lda LIMIT+1
        sta P1+1
        adc #0
        sta P2+1
        jsr SHIFT
        ldy TOKBUF
@cpl:   dey
        lda TOKBUF,y
        sta (LIMIT),y
        tya
        bne @cpl
@done:  jmp CLEARC

; Moves the program from P1 to its end to P2, and VARTAB with it; P1
; beyond the end (lines whose bytes were overwritten) stops it.
SHIFT:  lda VARTAB
        sec
        sbc P1
        sta P3
        lda VARTAB+1
        sbc P1+1
        sta P3+1
        bcc SHIFTBAD
        lda P2
        clc
        adc P3
        sta VARTAB
        lda P2+1
        adc P3+1
        sta VARTAB+1
        jmp MOVMEM
SHIFTBAD:
        jmp MEMERR

; Finds line LINNUM: carry set and P1 on it, or carry clear and P1 on the
; first line after it (or the end). FINDFROM starts at A/X.
FINDLN: lda #<TXTTAB
        ldx #>TXTTAB
FINDFROM:
        sta P1
        stx P1+1
@l:     ldy #0
        lda (P1),y
        beq @no
        ldy #2
        lda (P1),y
        cmp LINNUM+1
        bcc @next
        bne @no
        dey
        lda (P1),y
        cmp LINNUM
        bcc @next
        beq @yes
@no:    clc
        rts
@yes:   sec
        rts
@next:  ldy #0
        lda (P1),y
        clc
        adc P1
        sta P1
        bcc @l
        inc P1+1
        jsr JKEEP               ; (a page of lines)
        lda P1+1
        bne @l
        clc
        rts

; Moves P3 bytes from P1 to P2 (the areas may overlap), through the kernel,
; which looks at the keyboard after each page.
MOVMEM: lda #P1
        ldx #0
        jmp JMOVE

; --- running -------------------------------------------------------------------------
; The statement loop: TXTPTR is on the ':' or the 0 that ended the last one.
; A new frame in the keyboard rows (their XOR no longer the kernel's SNAPX)
; has its keys queued; a Ctrl+C queued (which changes SNAPX too) breaks.
NEWSTT: lda KBROW
        and #$1F
        eor KBROW+1
        eor KBROW+2
        eor KBROW+3
        eor KBROW+4
        eor KBROW+5
        eor KBROW+6
        eor KBROW+7
        cmp SNAPX
        bne NSKEYS
NSGO:   lda #0                  ; (no temporary string outlives a statement)
        sta TDSP
        tay
        lda (TXTPTR),y
        cmp #':'
        beq STMT
        tax
        bne SYNJ
        bit DIRECT
        bmi READYJ
        iny
        lda (TXTPTR),y
        beq READYJ
        iny
        lda (TXTPTR),y
        sta CURLIN
        iny
        lda (TXTPTR),y
        sta CURLIN+1
        lda TXTPTR
        clc
        adc #1
        sta CURLPTR
        lda TXTPTR+1
        adc #0
        sta CURLPTR+1
        lda TXTPTR
        clc
        adc #3
        sta TXTPTR
        bcc STMT
        inc TXTPTR+1
STMT:   jsr CHRGET
        beq NEWSTT
        jsr RUNSTMT
        jmp NEWSTT
NSKEYS: jsr JKEEP
        sta SNAPX               ; (back in step when a Ctrl+C was taken
        jsr ISBRK               ; elsewhere, as by INKEY$)
        jmp NSGO
SYNJ:   jmp SYNERROR
READYJ: jmp READY

; Runs the statement whose first character is in A.
RUNSTMT:   cmp #T_END
        bcc LET
        cmp #T_LAST + 1
        bcs SYNJ
        asl
        tay
        lda STMTTAB+1,y
        pha
        lda STMTTAB,y
        pha
        jmp CHRGET

; LET and the plain assignment.
LET:    jsr TARGET
        lda #'='
        jsr SYNCHR
        jsr EVAL
; Stores FAC in the variable at FORPNT of type FORTYP.
ASSIGN: lda FORTYP
        cmp #$FF
        beq @str
        jsr CHKNUM
        lda FORTYP
        bne @int
        lda FORPNT
        ldx FORPNT+1
        jmp MOVMF
@int:   jsr GETINT              ; an integer variable: 16 bits
        ldy #0
        lda LINNUM
        sta (FORPNT),y
        iny
        lda LINNUM+1
        sta (FORPNT),y
        rts
@str:   jsr CHKSTR
        jmp STRASSIGN

; The variable to be assigned: FORPNT, FORTYP.
TARGET: jsr PTRGETC
        lda VARPNT
        sta FORPNT
        lda VARPNT+1
        sta FORPNT+1
        lda VARTYP
        sta FORTYP
        rts

; A ',' or a ')' must follow.
COMMA:  lda #','
        .byte $2C               ; (bit abs: skips the lda)
CLOSEP: lda #')'
; The next character must be A; then steps on.
SYNCHR: ldy #0
        cmp (TXTPTR),y
        bne SYNERROR
        jmp CHRGET
CHKEND: jsr CHRGOT
        bne SYNERROR
        rts

; --- errors -----------------------------------------------------------------------------
SYNERROR: ldx #E_SYN
        .byte $2C
ERRVAL: ldx #E_VAL
        .byte $2C
ERRTYPE:
        ldx #E_TYPE
        .byte $2C
ERROVF: ldx #E_OVF
; Reports error X, "... u <line>" in a program, and goes to the prompt.
ERROR:  cpx #E_BREAK
        beq ERRBRK
; (X = E_BREAK here: a break that CONT cannot go on from, as Esc in INPUT.)
BRKNC:  lda #0
        sta OLDTXT+1
ERRBRK: jsr FRESH               ; (X stays)
        jsr PRMSG
        bit DIRECT
        bmi @nl
        ldx #M_IN
        jsr PRMSG
        ldy CURLIN
        lda CURLIN+1
        jsr PRUINT
@nl:    jmp READY               ; (which starts a new row)

; Ctrl+C or STOP: "Prekid u <line>", and CONT goes on from here.
BREAK:  lda DIRECT
        bmi @nocont
        lda TXTPTR
        sta OLDTXT
        lda TXTPTR+1
        sta OLDTXT+1
        ldx #3                  ; CURLIN, CURLPTR
@cp:    lda CURLIN,x
        sta OLDLIN,x
        dex
        bpl @cp
@nocont:
        ldx #E_BREAK
        bne ERROR

; Prints message X of MSGS.
PRMSG:  lda #<MSGS
        sta P2
        lda #>MSGS
        sta P2+1
        ldy #0
@find:  dex
        bmi @print
@skip:  lda (P2),y
        inc P2
        bne @s
        inc P2+1
@s:     cmp #0
        bne @skip
        beq @find
@print: lda (P2),y
        beq @done
        jsr JPUTCH
        iny
        bne @print
@done:  rts

; Starts a new row unless the cursor is at a row's start (PRCR: always).
FRESH:  lda CURCOL
        bne PRCR
        rts
PRCR:   lda #CR
        jmp JPUTCH

; --- statements ---------------------------------------------------------------------
STEND:  jsr CHKEND
        jmp READY

STSTOP: jsr CHKEND
        jmp BREAK

STCONT: lda OLDTXT+1
        bne @ok
        ldx #E_CONT
        jmp ERROR
@ok:    sta TXTPTR+1
        lda OLDTXT
        sta TXTPTR
        ldx #3                  ; CURLIN, CURLPTR
@cp:    lda OLDLIN,x
        sta CURLIN,x
        dex
        bpl @cp
        inx
        stx DIRECT
        rts

STNEW:  jsr SCRATCH
        jmp READY



; RUN [line]
STRUN:  php
        jsr CLEARC
        plp
        bne GOTOLN
        lda #>(TXTTAB - 1)      ; $2000 reads 0: the end before the first line
        sta TXTPTR+1
        lda #<(TXTTAB - 1)
        sta TXTPTR
        sta DIRECT              ; (0)
        rts

; REM and the IF that fails: on to the next line.
STREM:
SKIPLINE:
        ldy #0
        lda (CURLPTR),y
        sec
        sbc #1
        clc
        adc CURLPTR
        sta TXTPTR
        lda CURLPTR+1
        adc #0
        sta TXTPTR+1
        rts

; DATA: skipped.

; GOTO line
STGOTO:
GOTOLN: jsr GETADR
GOTOL:  jsr FINDLN
        bcs @found
        ldx #E_LINE
        jmp ERROR
@found: ldx P1+1                 ; on the 0 before the line
        ldy P1
        bne @lo
        dex
@lo:    dey
        sty TXTPTR
        stx TXTPTR+1
        lda #0
        sta DIRECT
        rts

; GOSUB line
STGOSUB:
        jsr GETADR
GOSUBL: lda #GOSSIZE
        jsr BPUSH
        ldy #6
        lda #GOSUBTOK
        sta (BSP),y
        jsr PUTPOS
        jmp GOTOL

; Saves TXTPTR, CURLIN, CURLPTR (and DIRECT) in the stack entry at BSP.
PUTPOS: ldy #0
        ldx #0
@l:     lda TXTPTR,x            ; TXTPTR; then CURLIN..CURLPTR
        sta (BSP),y
        iny
        inx
        cpx #2
        bne @n
        ldx #CURLIN - TXTPTR
@n:     cpy #6
        bne @l
        rts
GETPOS: ldy #0
        lda (P1),y
        sta TXTPTR
        iny
        lda (P1),y
        sta TXTPTR+1
        iny
        lda (P1),y
        sta CURLIN
        iny
        lda (P1),y
        sta CURLIN+1
        iny
        lda (P1),y
        sta CURLPTR
        iny
        lda (P1),y
        sta CURLPTR+1
        tax
        lda #0                  ; a line of the program, or the entered one
        cpx #>TXTTAB
        bcs @d
        lda #$80
@d:     sta DIRECT
        rts

; Makes room for A bytes on the FOR/GOSUB stack.
BPUSH:  sta T0
        lda BSP
        sec
        sbc T0
        tax
        lda BSP+1
        sbc #0
        cmp #>BSTK
        bcs @ok
        ldx #E_NEST
        jmp ERROR
@ok:    stx BSP
        sta BSP+1
        rts

; RETURN: back after the newest GOSUB; the loops begun since are dropped.
STRETURN:
        lda #1                  ; (no variable lies in page 1: FINDFOR stops
        sta FORPNT+1            ; at the GOSUB)
        jsr FINDFOR
        lda P1+1
        cmp #>BSTKEND
        bcc @found
        ldx #E_RETURN
        jmp ERROR
@found: jsr GETPOS
        lda #GOSSIZE
        jmp DROPA

; IF expr THEN line | statements
STIF:   jsr EVAL
        cmp #T_GOTO
        beq @then
        cmp #T_THEN
        bne SYNJ2
@then:  tax
        jsr CHKNUM
        lda FACEXP
        bne @true
        jmp SKIPLINE
@true:  jsr CHRGET
        beq @rts
        cpx #T_GOTO
        beq @goto
        cmp #CONSTTOK
        beq @goto
        jmp RUNSTMT
@goto:  jmp GOTOLN
@rts:   rts
SYNJ2:  jmp SYNERROR

; ON expr GOTO|GOSUB line, line, ...
STON:   jsr GETBYTE
        sta CNTR
        jsr CHRGOT
        cmp #T_GOTO
        beq @ok
        cmp #T_GOSUB
        bne SYNJ2
@ok:    sta T3
@l:     jsr CHRGET
        jsr GETADR
        dec CNTR
        beq @take
        jsr CHRGOT
        cmp #','
        beq @l
        rts                     ; out of the list: on after ON
@take:  jsr SKIPSTMT            ; (LINNUM stays)
        lda T3
        cmp #T_GOSUB
        bne @goto
        jmp GOSUBL
@goto:  jmp GOTOL

; Steps TXTPTR to the ':' or 0 that ends this statement, over strings and
; numbers.
SKIPSTMT:
        ldy #0
@l:     lda (TXTPTR),y
        beq @done
        cmp #':'
        beq @done
        cmp #T_REM
        beq @rem
        cmp #CONSTTOK
        bne @q
        lda TXTPTR
        clc
        adc #5
        sta TXTPTR
        bcc @next
        inc TXTPTR+1
        bne @next
@q:     cmp #'"'
        bne @next
@str:   jsr @inc
        lda (TXTPTR),y
        beq @done
        cmp #'"'
        bne @str
@next:  jsr @inc
        jmp @l
@rem:   jsr @inc
        lda (TXTPTR),y
        bne @rem
@done:  rts
@inc:   inc TXTPTR
        bne @i
        inc TXTPTR+1
@i:     rts

; FOR var = start TO limit [STEP step]
STFOR:  jsr LET                 ; var = start
        lda FORTYP
        beq @num
        jmp ERRTYPE
@num:   lda #T_TO
        jsr SYNCHR
        jsr EVALNUM
        lda #FORLIM
        jsr MOVMFZ
        lda #<CONE
        jsr MOVFMK
        jsr CHRGOT
        cmp #T_STEP
        bne @step
        jsr CHRGET
        jsr EVALNUM
@step:  jsr CHKEND
        jsr FINDFOR             ; an older loop of this variable goes
        bcc @new
        jsr DROPFOR
@new:   lda #FORSIZE
        jsr BPUSH
        jsr PUTPOS
        ldy #7
        lda FORPNT
        sta (BSP),y
        iny
        lda FORPNT+1
        sta (BSP),y
        iny                     ; 9: step sign
        lda FACSGN
        sta (BSP),y
        lda #10                 ; 10: step, 15: limit
        jsr BSPMF
        lda #FORLIM
        jsr MOVFMZ
        lda #15
        jsr BSPMF
        ldy #6
        lda #FORTOK
        sta (BSP),y
        rts
; Takes the FOR entry at P1 and those above it off the stack.
DROPFOR:
        lda #FORSIZE
; Takes A bytes at P1 and those above them off the stack.
DROPA:  clc
        adc P1
        sta BSP
        lda P1+1
        adc #0
        sta BSP+1
        rts

; FAC into the stack entry at BSP + A.
BSPMF:  clc
        adc BSP
        tay
        lda BSP+1
        adc #0
        tax
        tya
        jmp MOVMF

; Finds the FOR entry of the variable at FORPNT (any FOR when FORPNT is 0),
; stopping at a GOSUB: carry set and P1 on it.
FINDFOR:
        lda BSP
        sta P1
        lda BSP+1
        sta P1+1
@l:     lda P1+1
        cmp #>BSTKEND
        bcs @no
        ldy #6
        lda (P1),y
        cmp #FORTOK
        bne @no                 ; a GOSUB
        lda FORPNT+1
        beq @yes
        ldy #7
        lda (P1),y
        cmp FORPNT
        bne @next
        iny
        lda (P1),y
        cmp FORPNT+1
        beq @yes
@next:  lda P1
        clc
        adc #FORSIZE
        sta P1
        bcc @l
        inc P1+1
        bne @l
@no:    clc
        rts
@yes:   sec
        rts

; NEXT [var [, var ...]]
STNEXT: bne @var                ; (the flags of CHRGET: Z at the end)
        lda #0                  ; NEXT alone: the newest loop
        sta FORPNT+1
        beq @find
@var:   jsr PTRGETC
        lda VARPNT
        sta FORPNT
        lda VARPNT+1
        sta FORPNT+1
@find:  jsr FINDFOR
        bcs @found
        ldx #E_NEXT
        jmp ERROR
@found: lda P1                  ; inner loops end
        sta BSP
        lda P1+1
        sta BSP+1
        ldy #8                  ; var = var + step
        lda (P1),y
        tax
        stx FORPNT+1
        dey
        lda (P1),y
        sta FORPNT
        jsr MOVFM
        lda #10
        jsr P1AM
        jsr FADD
        lda FORPNT
        ldx FORPNT+1
        jsr MOVMF
        lda #15                 ; compare with the limit
        jsr P1AM
        jsr FCOMP               ; limit vs var
        beq @loop
        ldy #9                  ; limit above with a rising step, or below
        eor (P1),y              ; with a falling one: on
        bmi @done
@loop:  jmp GETPOS
@done:  jsr DROPFOR
        jsr CHRGOT
        cmp #','
        bne @rts
        jsr CHRGET
        jmp STNEXT
@rts:   rts

; ARG from the stack entry at P1 + A.
P1AM:   clc
        adc P1
        sta MP
        lda P1+1
        adc #0
        sta MP+1
        ldx #ARGEXP - FACEXP
        jmp MOVXP

; PRINT items with ; , TAB( SPC(
STPRINT:
        jsr CHRGOT
@item:  beq @cr
        cmp #';'
        beq @semi
        cmp #','
        beq @comma
        cmp #T_TAB
        beq @tab
        cmp #T_SPC
        beq @spc
        jsr EVAL
        bit VALTYP
        bmi @str
        jsr FOUT
        jsr PRNUMBUF
        lda #' '
        jsr JPUTCH
        jmp STPRINT
@str:   jsr PRSTR
        jmp STPRINT
@cr:    jmp PRCR
@comma: lda CURCOL              ; on to the next column of 12
@c1:    sbc #12                 ; (carry set)
        bcs @c1
        eor #$FF
        adc #1
        jsr SPACES
@semi:  jsr CHRGET
        bne @item
        rts
@tab:   jsr PARENBYTE
        sec
        sbc CURCOL
        bcs @sp
        bcc STPRINT
@spc:   jsr PARENBYTE
@sp:    jsr SPACES
        jmp STPRINT

; Prints A spaces.
SPACES: tax
        beq @done
@l:     lda #' '
        jsr JPUTCH
        dex
        bne @l
@done:  rts

; (byte) after TAB and SPC: its value in A.
PARENBYTE:
        jsr CHRGET
        jsr PARENEXPR
        jsr CHKNUM
        jmp FACBYTE

; Takes the newest string off the stack and prints it.
PRSTR:  jsr POPP1
        sta T0
        ldy #0
@l:     cpy T0
        beq @done
        lda (P1),y
        jsr JPUTCH
        iny
        bne @l
@done:  rts

; POKE addr, byte
STPOKE: jsr GETADR
        lda LINNUM              ; (no expression uses FORPNT)
        sta FORPNT
        lda LINNUM+1
        sta FORPNT+1
        jsr COMMABYTE
        ldy #0
        sta (FORPNT),y
        rts

; ",byte" into LINNUM and A.
COMMABYTE:
        jsr COMMA
        jmp GETBYTE

; CALL addr: JSR to machine code; the text reader is put back after it.
STCALL: jsr GETADR
        lda TXTPTR
        pha
        lda TXTPTR+1
        pha
        jsr @call
        cld
        jsr INITZP
        pla
        sta TXTPTR+1
        pla
        sta TXTPTR
        rts
@call:  jmp (LINNUM)

; LOCATE row, column: the cursor to row 0-15, column 0-47.
STLOCATE:
        jsr GETBYTE
        pha
        jsr COMMABYTE
        tay
        pla
        tax
        jsr JLOCATE
        bcs VALBAD
        rts
VALBAD: jmp ERRVAL

; BEEP: the kernel's short tone. BEEP freq, ms: a tone of freq Hz (20-8000)
; for ms milliseconds.
STBEEP: bne @tone
        jmp JBEEP
@tone:  jsr GETUINT
        lda LINNUM+1
        pha
        lda LINNUM
        pha
        jsr COMMA
        jsr GETUINT             ; the length in LINNUM, the frequency put
        pla                     ; just before it (MP is free now)
        sta LINNUM-2
        pla
        sta LINNUM-1
        lda #LINNUM-2
        ldx #0
        jsr JTONE
        bcs VALBAD
        rts

; LIST [from][-[to]]
STLIST: jsr LINGET              ; the first line shown
        jsr FINDLN
        lda P1
        sta P3
        lda P1+1
        sta P3+1
        jsr CHRGOT              ; the last: LINNUM
        beq @one
        lda #'-'
        jsr SYNCHR
        jsr LINGET
        jsr CHKEND
@one:   lda LINNUM              ; no end: to the last line
        ora LINNUM+1
        bne @line
        dec LINNUM
        dec LINNUM+1
@line:  jsr ISBRK
        ldy #0
        lda (P3),y
        beq @end
        ldy #2                  ; past the last line asked for?
        lda LINNUM+1
        cmp (P3),y
        bcc @end
        bne @show
        dey
        lda LINNUM
        cmp (P3),y
        bcc @end
@show:  jsr LISTLINE
        ldy #0
        lda (P3),y
        clc
        adc P3
        sta P3
        bcc @line
        inc P3+1
        bne @line
@end:   rts

; A look at the keyboard: a Ctrl+C queued stops the collector ("Prekid"
; without CONT, the statement being cut short).
GCLOOK: jsr JKEEP
        sec
        .byte $24               ; (bit zp: skips the clc)
; A Ctrl+C queued: a break. The kernel puts it at the queue's head (the
; keys typed before it dropped); it goes, and the keys typed after it.
; (Carry set: from GCLOOK.)
ISBRK:  clc
        lda QLEN
        beq @no
        lda QFLAG
        beq @no                 ; a character
        lda QCODE
        eor #K_CTRLC            ; (the carry stays)
        bne @no
        sta QLEN
        bcs @nocont
        jmp BREAK
@nocont:
        ldx #E_BREAK
        jmp BRKNC
@no:    rts

; Prints the program line at P3 as it was typed (with LCNT, only counts).
LISTLINE:
        ldy #2
        lda (P3),y
        tax
        dey
        lda (P3),y
        tay
        txa
        jsr PRUINT
        lda #' '
        jsr LOUT
        lda #0
        sta RAWM
        sta QUOTE
        ldy #3
@l:     lda (P3),y
        beq @eol
        cmp #'"'
        bne @nq
        inc QUOTE               ; (bit 0: within quotes)
        bne @plain
@nq:    pha
        lda QUOTE
        lsr
        pla
        bcs @plain
        ldx RAWM
        bne @rawch
        cmp #CONSTTOK
        beq @num
        cmp #$80
        bcc @plain
        cmp #T_INKEY + 1        ; no keyword: as it is
        bcs @plain
        pha
        sty T3
        jsr PRKEYWORD
        ldy T3
        pla
        jsr SETRAW
        jmp @nexty
@rawch: cpx #2
        beq @plain
        cmp #':'
        bne @plain
        ldx #0
        stx RAWM
@plain: jsr LOUT
@nexty: iny
        bne @l
@eol:   lda #CR
        jmp LOUT
@num:   tya
        pha
        sec                     ; the number's 5 bytes
        adc P3
        tay
        lda P3+1
        adc #0
        tax
        tya
        jsr MOVFM
        jsr PRNUM               ; (never below zero)
        pla
        clc
        adc #5
        tay
        jmp @nexty
; Prints the name of token A.
PRKEYWORD:
        sec
        sbc #$80
        tay
        ldx #0
@find:  dey
        bmi @print
@skip:  lda KEYWORDS,x
        inx
        asl
        bcc @skip
        bcs @find
@print: lda KEYWORDS,x
        pha
        and #$7F
        jsr LOUT
        inx
        pla
        bpl @print
        rts

; Prints A, or with LCNT counts it: "Predugačak niz" past 97.
LOUT:   bit LCNT
        bmi @count
        jmp JPUTCH
@count: inc LCNT
        beq @long
        jmp JKEEP               ; (the keywords are looked up meanwhile)
@long:  jmp TOOLONG

; DIM name(n[,m]), ...
STDIM:  lda #$80
        sta DIMFLG
        jsr PTRGETC
        lsr DIMFLG
        jsr CHRGOT
        cmp #','
        bne @done
        jsr CHRGET
        bne STDIM
@done:  rts

; INPUT ["prompt";] var, ...
STINPUT:
        cmp #'"'
        bne @noprompt
        jsr EVAL
        jsr PRSTR
        lda #';'
        ldy #0
        cmp (TXTPTR),y
        beq @semi
        lda #','
@semi:  jsr SYNCHR
@noprompt:
        lda TXTPTR
        sta SAVLIN
        lda TXTPTR+1
        sta SAVLIN+1
@ask:   jsr ASKLINE
        lda #$FF                ; INPUT
        sta FLAGS
        jsr RDLIST
        bcc @done
        ldx #M_REDO             ; a number did not read: again
        jsr PRMSG
        lda SAVLIN
        sta TXTPTR
        lda SAVLIN+1
        sta TXTPTR+1
        jmp @ask
@done:  rts

; "? " and a row from the screen editor into INBUF.
ASKLINE:
        lda #'?'
        jsr JPUTCH
        lda #' '
        jsr JPUTCH
        lda CURCOL
        sta STARTC
        jsr MONEDIT
        bcc @got
        ldx #E_BREAK            ; Esc or Ctrl+C: no CONT into INPUT
        jmp BRKNC
@got:   lda LINLONG             ; typed past the row's end: refused as a
        beq @row                ; program line is, and asked again
        ldx #E_ROW
        jsr PRMSG
        jsr PRCR
        jmp ASKLINE
@row:   ldx #0                  ; the row after the prompt
        ldy STARTC
@cp:    cpy #COLS
        bcs @trim
        lda LINBUF,y
        sta INBUF+1,x
        inx
        iny
        bne @cp
@trim:  lda #0
        sta INBUF+1,x
        lda #','
        sta INBUF
        lda #<INBUF
        sta SRCPTR
        lda #>INBUF
        sta SRCPTR+1
        rts

; READ var, ...
STREAD: lda #0
        sta FLAGS
        lda DATPTR
        sta SRCPTR
        lda DATPTR+1
        sta SRCPTR+1
        jsr RDLIST
        bcc @ok
        jmp SYNERROR
@ok:    lda SRCPTR
        sta DATPTR
        lda SRCPTR+1
        sta DATPTR+1
        rts

; Reads the variables of the list at TXTPTR from SRCPTR (FLAGS $FF: INPUT's
; row, 0: the DATA). Carry set when an item did not read as a number.
RDLIST: jsr TARGET
        jsr SWAPTXT
        jsr CHRGOT
        bne @have               ; on a ',' : an item follows
        bit FLAGS
        bpl @data
        jsr SWAPTXT             ; INPUT's row ran out: "?? " for more
        lda #'?'
        jsr JPUTCH
        jsr ASKLINE
        jsr SWAPTXT
        jmp @have
@data:  jsr NEXTDATA
@have:  lda FORTYP
        cmp #$FF
        beq @str
        jsr CHRGET
        jsr FINSGN
        jsr CHRGOT
        beq @ok
        cmp #','
        beq @ok
        jsr SWAPTXT
        sec
        rts
@str:   jsr STRITEM
@ok:    jsr ASSIGN
        jsr SWAPTXT
        jsr CHRGOT
        cmp #','
        bne @end
        jsr CHRGET
        jmp RDLIST
@end:   clc
        rts

; Exchanges TXTPTR and SRCPTR.
SWAPTXT:
        ldx #1
@l:     lda TXTPTR,x
        ldy SRCPTR,x
        sta SRCPTR,x
        sty TXTPTR,x
        dex
        bpl @l
        rts

; From the end of a statement (TXTPTR on ':' or 0) to the next DATA, TXTPTR
; on its token.
NEXTDATA:
@l:     ldy #0
        lda (TXTPTR),y
        bne @colon
        iny                     ; the line's end: the next line
        lda (TXTPTR),y
        bne @nl
        ldx #E_DATA
        jmp ERROR
@nl:    lda TXTPTR
        clc
        adc #3
        sta TXTPTR
        bcc @colon
        inc TXTPTR+1
@colon: jsr CHRGET
        cmp #T_DATA
        beq @found
        jsr SKIPSTMT
        jmp @l
@found: rts

; A string item at CHRGET: in quotes, or up to ',' (and ':' in DATA),
; trailing spaces left out; pushed as a temporary string.
STRITEM:
        jsr CHRGET
        ldy #0
        cmp #'"'
        beq QSTRING
        sty T1
@p:     lda (TXTPTR),y
        beq @pend
        cmp #','
        beq @pend
        cmp #':'
        bne @pn
        bit FLAGS
        bpl @pend
@pn:    iny
        cmp #' '
        beq @p
        sty T1                  ; the length up to the last non-space
        bne @p
@pend:  tya
        pha
        ldy T1
        jsr PUSHTXT
        pla
        tay
        jmp ADVY

; The string in quotes at TXTPTR, to its closing quote or the line's end,
; as a temporary string; TXTPTR after it.
QSTRING:
        ldy #0
        inc TXTPTR
        bne @q
        inc TXTPTR+1
@q:     lda (TXTPTR),y
        beq @qend
        cmp #'"'
        beq @qend
        iny
        bne @q
@qend:  jsr PUSHTXT
        lda (TXTPTR),y
        beq ADVY
        iny                     ; past the closing quote
        bne ADVY

; Pushes Y bytes at TXTPTR as a temporary string (not a new one).
PUSHTXT:
        sty T1
        tya
        ldy TXTPTR
        ldx TXTPTR+1
        jsr PUSHDESC
        ldy T1
        rts
TDSFULL:
        ldx #E_CPLX
        jmp ERROR

; TXTPTR += Y, and CHRGOT.
ADVY:   tya
        clc
        adc TXTPTR
        sta TXTPTR
        bcc @d
        inc TXTPTR+1
@d:     jmp CHRGOT

; --- expressions --------------------------------------------------------------------------
; Evaluates the expression at TXTPTR into FAC (VALTYP its type: a string is
; the newest temporary entry); A the character after it, CHRGOT's flags.
EVAL:   lda #0
; The same, taking only the operators that bind more tightly than
; precedence A: each operator's right operand is read at its own.
EXPR:   tsx
        cpx #$40
        bcs @deep
        jmp TDSFULL
@deep:  pha
        ldy #0                  ; (TXTPTR is never left on a space)
        lda (TXTPTR),y
        jsr OPERAND
@next:  ldy #0                  ; (each operand ends on no space)
        lda (TXTPTR),y
@loop:  beq @done               ; the line's end
        ldy #OPCOUNT - 1
@find:  cmp OPCHR,y
        beq @op
        dey
        bpl @find
@done:  pla
        ldy #0
        lda (TXTPTR),y
        rts
@op:    tsx
        lda $0101,x             ; this level's precedence
        cmp OPPREC,y
        bcs @done
        lda OPPREC,y
        sta T0
        cpy #3
        bcs @other
        lda #$80                ; < = >: their bits gathered, bit 7 set
        sta OPMASK
@rel:   lda RELBITS,y
        ora OPMASK
        sta OPMASK
        jsr CHRGET
        sec
        sbc #'<'
        tay
        cpy #3
        bcc @rel
        ldy OPMASK
        bne @take
@other: jsr CHRGET
@take:  tya
        pha                     ; the operator, the left number, its type
        lda VALTYP
        bne @type
        jsr ROUND
        ldx #6
@push:  lda FACEXP,x
        pha
        dex
        bpl @push
        lda #0
@type:  pha
        lda T0
        jsr EXPR                ; the right operand
        pla
        cmp VALTYP
        bne @typ                ; both of one type
        tay
        bne @str
        ldx #0
@pop:   pla
        sta ARGEXP,x
        inx
        cpx #7
        bne @pop
        pla
        sta OPMASK
        tay
        bmi @ncmp
        jsr @apply
        jmp @next
@ncmp:  jsr FCOMP               ; true -1, false 0
        jmp @res
@str:   pla
        sta OPMASK
        tay
        bmi @scmp
        cpy #OP_PLUS            ; strings: only joined
        bne @typ
        jsr CONCAT
        jmp @next
@typ:   jmp ERRTYPE
@apply: lda OPHI-3,y
        pha
        lda OPLO-3,y
        pha
        rts
@scmp:  jsr STRCMP
@res:   tax                     ; $FF: left < right, 0 equal, 1 greater
        inx
        lda RELBITS,x
        and OPMASK
        beq @false
        lda #$FF
@false: tay
        jsr FLOATS
        jmp @next

RELBITS:
        .byte 1, 2, 4           ; < = >
; The operators, searched from the last: the comparisons first in the table.
OP_PLUS = 9
OPCHR:  .byte "<=>", T_OR, T_AND, "^/*-+"
OPCOUNT = * - OPCHR
OPPREC: .byte 4, 4, 4, 1, 2, 8, 6, 6, 5, 5
OPLO:   .byte <(OPOR-1), <(OPAND-1), <(FPOW-1), <(FDIV-1), <(FMUL-1), <(FSUB-1), <(FADD-1)
OPHI:   .byte >(OPOR-1), >(OPAND-1), >(FPOW-1), >(FDIV-1), >(FMUL-1), >(FSUB-1), >(FADD-1)

; AND and OR of ARG and FAC as 16-bit integers.
OPAND:  jsr BOTHINT
        and LINNUM+1
        pha
        lda T0
        and LINNUM
        jmp OPEND
OPOR:   jsr BOTHINT
        ora LINNUM+1
        pha
        lda T0
        ora LINNUM
OPEND:  tay
        pla
        jmp FLOATS
; FAC as an integer into T0/T1 and A (high), ARG into LINNUM.
BOTHINT:
        jsr GETINT
        lda LINNUM
        sta T0
        lda LINNUM+1
        sta T1
        jsr SWAPFA
        jsr GETINT
        lda T1
        rts

; An operand: a unary minus or NOT and what follows it, or a primary.
OPERAND:
        cmp #'-'
        beq @neg
        cmp #'+'
        beq @plus
        cmp #T_NOT
        bne PRIMARY
        jsr CHRGET
        lda #3
        jsr EXPR
        jsr CHKNUM
        jsr GETINT
        lda LINNUM
        eor #$FF
        tay
        lda LINNUM+1
        eor #$FF
        jmp FLOATS
@plus:  jsr CHRGET
        jmp OPERAND
@neg:   jsr CHRGET
        lda #7                  ; above * and /, below ^
        jsr EXPR
        jsr CHKNUM
        jmp NEGATE

; A number, a string, a variable, a function or an expression in brackets.
PRIMARY:
        ldx #0
        stx VALTYP
        cmp #CONSTTOK
        bne @nconst
        inc TXTPTR              ; the number's 5 bytes follow
        bne @c
        inc TXTPTR+1
@c:     lda TXTPTR
        ldx TXTPTR+1
        jsr MOVFM
        ldy #5
        jmp ADVY
@nconst:
        cmp #'"'
        bne @nstr
        jmp QSTRING
@nstr:  cmp #'('
        bne @npar
        jmp PARENEXPR
@npar:  cmp #T_SGN
        bcc @nfn
        cmp #T_INKEY + 1
        bcs @nfn
        jmp FUNCTION
@nfn:   jsr PTRGET
        lda VARTYP
        bmi @notf
        lda VARPNT
        ldx VARPNT+1
        jmp MOVFM
@notf:  cmp #$80
        bne @s
        ldy #1                  ; an integer variable
        lda (VARPNT),y
        pha
        dey
        lda (VARPNT),y
        tay
        pla
        jmp FLOATS
@s:     ldy #0                  ; a string variable: its descriptor
        lda (VARPNT),y
        pha
        iny
        lda (VARPNT),y
        pha
        iny
        lda (VARPNT),y
        tax
        pla
        tay
        pla
        jmp PUSHDESC

; Pushes the string of length A at Y (low), X (high); not new.
PUSHDESC:
        pha
        lda #0
PUSHD2: sta T3
        pla
        stx T2
        ldx TDSP
        cpx #TDSMAX
        bcc @ok
        jmp TDSFULL
@ok:    sta TDS,x
        tya
        sta TDS+1,x
        lda T2
        sta TDS+2,x
        lda T3
        sta TDS+3,x
        inx
        inx
        inx
        inx
        stx TDSP
        lda #$FF
        sta VALTYP
        rts
; The same for a new string, just allocated.
PUSHNEW:
        pha
        lda #1
        bne PUSHD2

; Type checks.
CHKNUM: bit VALTYP              ; (A stays)
        bmi TYPJ
        rts
CHKSTR: bit VALTYP
        bpl TYPJ
        rts
TYPJ:   jmp ERRTYPE

; Functions: the token in A. LEFT$ RIGHT$ MID$ INKEY$ read their own
; arguments; the others take one in brackets, a string from LEN to ASC.
; RND alone is RND(1).
FUNCTION:
        sec
        sbc #T_SGN
        asl
        tay
        jsr CHRGET              ; (Y stays)
        cpy #(T_LEFT - T_SGN) * 2
        bcs @go
        cpy #(T_RND - T_SGN) * 2
        bne @arg
        cmp #'('
        beq @arg
        sty FACEXP              ; any x above 0: the next number
        lsr FACSGN
        bpl @go
@arg:   tya
        pha
        jsr PARENEXPR
        pla
        tay
        cpy #(T_LEN - T_SGN) * 2  ; (bit 7 after the ror: a string wanted)
        ror
        eor VALTYP
        bmi TYPJ
@go:    lda FUNTAB+1,y
        pha
        lda FUNTAB,y
        pha
        rts

; "(expression)".
PARENEXPR:
        jsr OPENEVAL
        jmp CLOSEP
; "(" and an expression.
OPENEVAL:
        lda #'('
        jsr SYNCHR
        jmp EVAL


FNABS:  lda #0
        sta FACSGN
        rts

FNPEEK: jsr FACADR
        ldy #0
        lda (LINNUM),y
        jmp FNBYTE

; FRE: the bytes between the arrays and the strings.
FREBYTES:
        jsr GARBAGE
        lda FRETOP
        sec
        sbc STREND
        tay
        lda FRETOP+1
        sbc STREND+1
        jmp FLOATU

FNLEN:  jsr POPP1
FNBYTE: tay
        lda #0
        sta VALTYP
        jmp FLOATS

FNASC:  jsr POPP1
        bne @ok
        jmp ERRVAL
@ok:    ldy #0
        lda (P1),y
        jmp FNBYTE

; VAL: the number at the start of the string.
FNVAL:  jsr POPP1
        tay
        cpy #40
        bcc @l1
        ldy #39
@l1:    lda #0
        sta DIGBUF,y
@cp:    dey
        bmi @cped
        lda (P1),y
        sta DIGBUF,y
        jmp @cp
@cped:  lda TXTPTR
        pha
        lda TXTPTR+1
        pha
        lda #<(DIGBUF - 1)
        sta TXTPTR
        lda #>(DIGBUF - 1)
        sta TXTPTR+1
        jsr CHRGET
        jsr FINSGN
        pla
        sta TXTPTR+1
        pla
        sta TXTPTR
        rts

; STR$: the number as PRINT shows it, without the space after it.
FNSTR:  jsr FOUT
        ldx OUTIX               ; (the 0 at its end counted)
        dex
        txa
        jsr STRALLOC
        ldy #0
@cp:    lda NUMBUF,y
        beq @done
        sta (P3),y
        iny
        bne @cp
@done:  tya
        jmp FNNEW

; INKEY$: the key waiting, or "".
FNINKEY:
        jsr POLLKEY             ; (Z set when none)
        beq FNNEW
        bne ONECHAR

FNCHR:  jsr FACBYTE
; A one-character string of A, new.
ONECHAR:
        pha
        lda #1
        jsr STRALLOC
        pla
        ldy #0
        sta (P3),y
        lda #1
FNNEW:  ldy P3
        ldx P3+1
        jmp PUSHNEW

; LEFT$(s, n), RIGHT$(s, n), MID$(s, p [, n])
FNLEFT: jsr STRARG
        lda #0
        beq SUBSTR
FNRIGHT:
        jsr STRARG
        ldx TDSP
        lda TDS-4,x
        sec
        sbc LINNUM
        bcs SUBSTR
        lda #0
        beq SUBSTR
FNMID:  jsr STRARG
        lda LINNUM
        bne @ok
        jmp ERRVAL
@ok:    pha
        lda #255
        sta LINNUM
        jsr CHRGOT
        cmp #','
        bne @one
        jsr COMMABYTE
@one:   jsr CLOSEP
        pla
        tax
        dex
        txa
        jmp SUBSTR2
; "(string, byte" of LEFT$ and the others: LINNUM the byte.
STRARG: jsr OPENEVAL
        jsr CHKSTR
        jmp COMMABYTE
; The part of the newest string from offset A, LINNUM bytes long at most.
SUBSTR: pha
        jsr CLOSEP
        pla
SUBSTR2:
        sta T2
        ldx TDSP
        lda TDS-4,x             ; length left after the offset
        sec
        sbc T2
        bcs @in
        lda #0
        sta T2
@in:    cmp LINNUM
        bcc @len
        lda LINNUM
@len:   sta T3
        jsr STRALLOC            ; (may move the string)
        ldx TDSP
        lda TDS-4+1,x
        clc
        adc T2
        sta P1
        lda TDS-4+2,x
        adc #0
        sta P1+1
        ldy T3
@cp:    dey
        cpy #$FF
        beq @done
        lda (P1),y
        sta (P3),y
        jmp @cp
@done:  jsr POPSTR
        lda T3
        jmp FNNEW

; --- strings ---------------------------------------------------------------------------
; Takes the newest temporary string off the stack: P1 its address, A its
; length (and the flags of A), X its entry.
POPP1:  jsr POPSTR
; P1 the address of the temporary string at X, A its length.
TDSP1:  lda TDS+1,x
        sta P1
        lda TDS+2,x
        sta P1+1
        lda TDS,x
        rts

; Takes the newest temporary string off the stack: X its entry. A new string
; at the bottom of the string space gives its room back.
POPSTR: lda TDSP
        sec
        sbc #4
        sta TDSP
        tax
        lda TDS+3,x
        beq @done
        lda TDS+1,x
        cmp FRETOP
        bne @done
        lda TDS+2,x
        cmp FRETOP+1
        bne @done
        lda TDS,x
        clc
        adc FRETOP
        sta FRETOP
        bcc @done
        inc FRETOP+1
@done:  rts

; Room for A bytes of string: P3 and FRETOP its address.
STRALLOC:
        jsr ROOM
        lda FRETOP
        sec
        sbc T0
        sta FRETOP
        sta P3
        lda FRETOP+1
        sbc #0
        sta FRETOP+1
        sta P3+1
        rts

; Stores the newest temporary string in the variable at FORPNT: a new one is
; taken over, any other copied.
STRASSIGN:
        jsr @top
        beq @point
        lda TDS+3,x
        bne @take
        lda TDS,x
        jsr STRALLOC
        jsr @top
        tay
@cp:    dey
        lda (P1),y
        sta (P3),y
        tya
        bne @cp
        lda P3
        sta TDS+1,x
        lda P3+1
        sta TDS+2,x
@take:  lda #0
        sta TDS+3,x
@point: ldy #0
@p:     lda TDS,x
        sta (FORPNT),y
        inx
        iny
        cpy #3
        bne @p
        jmp POPSTR
@top:   lda TDSP
        sec
        sbc #4
        tax
        jmp TDSP1

; --- the string garbage collector ---------------------------------------------------------
; (It lies in EXMD.rom's spare room, with LINGET: see Kavor.cfg.)
.segment "BASIC2"

; Moves the strings in use up against the top of memory, the highest first,
; and FRETOP up to the lowest of them: a window of pages at a time, from the
; top down. A pass over all the descriptors (the simple variables, the
; string arrays, the temporary strings) lists the first descriptor of each
; string that starts in the window in a table, a row of low and a row of
; high bytes for each page, at the string's low byte. The strings of the
; window then move in the order of the table, from its top, and each
; descriptor listed and any temporary string of the same place point to the
; new place. The table
; takes the whole free pages between the arrays and the strings, two for
; each page of the window, or GCTAB's two for a window of one page. No
; variable shares its string with another (assignment copies all but a new
; string), so the passes only read and Ctrl+C may stop one anywhere: memory
; stays sound, the strings moved already and the rest each in one place,
; FRETOP below them all. T0-T3 stay.
GARBAGE:
        lda #<MEMSIZ
        sta NEWTOP
        lda #>MEMSIZ
        sta NEWTOP+1
        sta GCPAGE
        ldx STREND+1            ; the free pages: from the one after STREND's
        inx                     ; to the one before FRETOP's
        stx GCTB
        lda FRETOP+1
        clc
        sbc GCTB                ; (their number, less one)
        bcc @fixed
        lsr
        beq @fixed
        sta GCTK
        lda #(>MEMSIZ) + 1      ; no more than the pages of strings
        sec
        sbc FRETOP+1
        cmp GCTK
        bcs @k
        sta GCTK
        bcc @k
@fixed: lda #>GCTABL
        sta GCTB
        lda #1
        sta GCTK                ; pages in a window
@k:
        lda #0
        sta GCP
        sta GCQ
@page:  jsr GCLOOK
        lda GCPAGE              ; the window: from GCPAGE down, above GCLOW
        sec
        sbc GCTK
        bcs @low
        lda #0
@low:   sta GCLOW
        lda GCTB                ; its rows of high bytes empty (no
        clc                     ; descriptor lies in page 0)
        adc GCTK
        sta GCQ+1
        ldy #0
        ldx GCTK
        tya
@clr:   sta (GCQ),y
        iny
        bne @clr
        inc GCQ+1
        jsr GCLOOK
        tya                     ; (0 again)
        dex
        bne @clr
        jsr VISIT
        lda #0
        sta GCLO                ; the row of page GCPAGE - GCLO
@row:   jsr GCLOOK
        lda GCTB
        clc
        adc GCLO
        sta GCP+1
        adc GCTK
        sta GCQ+1
        ldy #0
@slot:  dey                     ; from 255 down to 0
        lda (GCQ),y
        beq @skip
        sta BDESC+1
        lda (GCP),y
        sta BDESC
        tya
        pha
        ldy #2                  ; its string
        lda (BDESC),y
        sta BESTA+1
        dey
        lda (BDESC),y
        sta BESTA
        dey
        lda (BDESC),y
        sta BESTL
        tay
        lda NEWTOP              ; moved up to NEWTOP, from its end (it
        sec                     ; may overlap its new place)
        sbc BESTL
        sta NEWTOP
        bcs @mv
        dec NEWTOP+1
@mv:    dey
        lda (BESTA),y
        sta (NEWTOP),y
        tya
        bne @mv
        iny                     ; (Y = 1) its descriptor
        lda NEWTOP
        sta (BDESC),y
        iny
        lda NEWTOP+1
        sta (BDESC),y
        ldx TDSP                ; the temporary strings of its place
@tds:   dex
        dex
        dex
        dex
        bmi @next
        lda TDS+1,x
        cmp BESTA
        bne @tds
        lda TDS+2,x
        cmp BESTA+1
        bne @tds
        lda NEWTOP
        sta TDS+1,x
        lda NEWTOP+1
        sta TDS+2,x
        bne @tds
@next:  pla
        tay
@skip:  tya
        bne @slot
        inc GCLO
        lda GCLO
        cmp GCTK
        bne @row
        lda GCLOW               ; the next window, down to FRETOP's page
        sta GCPAGE
        cmp FRETOP+1
        bcc @done
        jmp @page
@done:  lda NEWTOP
        sta FRETOP
        lda NEWTOP+1
        sta FRETOP+1
        rts

; Reads a line number of digits at TXTPTR into LINNUM.
LINGET: lda #0
        sta LINNUM
        sta LINNUM+1
@l:     jsr CHRGOT
        bcs @done
        and #$0F
        sta T0
        asl LINNUM              ; LINNUM * 10 + digit
        rol LINNUM+1
        bcs @big
        lda LINNUM
        ldx LINNUM+1
        asl LINNUM
        rol LINNUM+1
        bcs @big
        asl LINNUM
        rol LINNUM+1
        bcs @big
        adc LINNUM
        sta LINNUM
        txa
        adc LINNUM+1
        sta LINNUM+1
        bcs @big
        lda LINNUM
        adc T0
        sta LINNUM
        bcc @n
        inc LINNUM+1
        beq @big
@n:     jsr CHRGET
        jmp @l
@done:  rts
@big:   jmp ERRVAL

; SGN(x): -1, 0 or 1.
FNSGN:  jsr SIGN
        tay
        bpl @p
        lda #$FF
        .byte $2C
@p:     lda #0
        jmp FLOATS

.segment "BASIC"

; Calls @one for each string descriptor (DESC + Y on it). A string has bit
; 7 in the second byte of its name.
VISIT:  lda VARTAB
        ldx VARTAB+1
@sv:    sta DESC
        stx DESC+1
        cmp ARYTAB
        bne @s
        cpx ARYTAB+1
        beq @av
@s:     ldy #1
        lda (DESC),y
        bpl @sn
        iny
        jsr @one
@sn:    lda #7
        jsr @add
        jmp @sv
@av:    sta DESC                ; the arrays: a name, the size, two sizes
        stx DESC+1
        cmp STREND
        txa
        sbc STREND+1
        bcs @tds
        ldy #2
        lda (DESC),y
        clc
        adc DESC
        sta GCEND
        iny
        lda (DESC),y
        adc DESC+1
        sta GCEND+1
        ldy #1
        lda (DESC),y
        bpl @an
        lda #5
        jsr @add
@el:    lda #3                  ; its elements
        jsr @add
        cmp GCEND
        txa
        sbc GCEND+1
        bcs @an
        ldy #0
        jsr @one
        jmp @el
@an:    lda GCEND
        ldx GCEND+1
        jmp @av
@tds:   lda #>TDS               ; the temporary strings
        sta DESC+1
        lda TDSP
@tl:    sec
        sbc #4
        bcc @r
        sta DESC
        ldy #0
        jsr @one
        lda DESC
        jmp @tl
; DESC += A; A, X: DESC. A page of descriptors on: the keyboard.
@add:   clc
        adc DESC
        sta DESC
        ldx DESC+1
        bcc @r
        inx
        stx DESC+1
        jsr GCLOOK
        lda DESC
        ldx DESC+1
@r:     rts
; The descriptor at DESC + Y: its string, if it lies in the window from
; FRETOP on, goes into the table unless one of its place is there already.
; Most lie outside the window: their high byte is looked at first.
@one:   sty GCLEN
        iny
        iny
        lda (DESC),y
        cmp GCPAGE
        beq @in
        bcs @r0                 ; above it: moved already
        cmp GCLOW
        beq @r0                 ; below it
        bcs @in
@r0:    rts
@in:    ldy GCLEN
        lda (DESC),y
        beq @r0                 ; (an empty string has no place)
        iny
        lda (DESC),y
        tax
        iny
        lda (DESC),y
        cpx FRETOP              ; from FRETOP on
        sbc FRETOP+1
        bcc @r0
        lda (DESC),y            ; the rows of its page
        eor #$FF
        sec
        adc GCPAGE
        clc
        adc GCTB
        sta GCP+1
        adc GCTK
        sta GCQ+1
        txa
        tay
        lda (GCQ),y
        bne @r0
        lda GCLEN
        clc
        adc DESC
        sta (GCP),y
        lda DESC+1
        adc #0
        sta (GCQ),y
        rts

; Joins the two newest strings into a new one.
CONCAT: ldx TDSP
        lda TDS-8,x
        clc
        adc TDS-4,x
        bcc @ok
        ldx #E_LONG
        jmp ERROR
@ok:    pha
        jsr STRALLOC
        lda P3
        sta P2
        lda P3+1
        sta P2+1
        ldx TDSP
        lda #$F8                ; the left string, then the right one
        jsr @copy
        lda #$FC
        jsr @copy
        jsr POPSTR
        jsr POPSTR
        pla
        ldy P3
        ldx P3+1
        jmp PUSHNEW
@copy:  clc                     ; the string at TDSP + A to P2, P2 after it
        adc TDSP
        tax
        jsr TDSP1
        ldy #0
@c:     tya
        cmp TDS,x
        beq @end
        lda (P1),y
        sta (P2),y
        iny
        bne @c
@end:   clc
        adc P2
        sta P2
        bcc @r
        inc P2+1
@r:     rts

; Compares the two newest strings: A $FF, 0 or 1 as the left one is less,
; equal or greater; both are taken off.
STRCMP: ldx TDSP
        lda TDS-8+1,x
        sta P1
        lda TDS-8+2,x
        sta P1+1
        lda TDS-4+1,x
        sta P2
        lda TDS-4+2,x
        sta P2+1
        ldy #0
@l:     tya
        cmp TDS-8,x
        beq @lend
        cmp TDS-4,x
        beq @gt
        lda (P1),y
        cmp (P2),y
        bcc @lt
        bne @gt
        iny
        bne @l
@lend:  cmp TDS-4,x
        beq @eq
@lt:    lda #$FF
        bne @res
@gt:    lda #1
        bne @res
@eq:    lda #0
@res:   pha
        jsr POPSTR
        jsr POPSTR
        lda #0
        sta VALTYP
        pla
        rts

; --- variables ---------------------------------------------------------------------------
; Finds the variable (or array element) named at TXTPTR: VARPNT its value,
; VARTYP its type. PTRGET gives a missing simple variable as a zero without
; making it; PTRGETC makes it.
PTRGETC:
        sec
        .byte $24               ; (bit zp: skips the clc)
PTRGET: clc
        php
        jsr CHRGOT
        jsr ISALPHA
        bcc @ok
        jmp SYNERROR
@ok:    sta VARNAM
        lda #0
        sta VARNAM+1
        jsr CHRGET
        jsr ISALNUM
        bcs @type
        sta VARNAM+1
@more:  jsr CHRGET
        jsr ISALNUM
        bcc @more
@type:  ldx #0
        cmp #'$'
        bne @nstr
        ldx #$FF
        lda VARNAM+1
        ora #$80
        sta VARNAM+1
        bne @suf
@nstr:  cmp #'%'
        bne @typed
        ldx #$80
        lda VARNAM
        ora #$80
        sta VARNAM
@suf:   jsr CHRGET
@typed: stx VARTYP
        cmp #'('
        bne @simple
        plp
        jmp ARRAY
@simple:
        lda VARTAB
        sta P1
        lda VARTAB+1
        sta P1+1
@find:  lda P1
        cmp ARYTAB
        bne @cmp
        lda P1+1
        cmp ARYTAB+1
        beq @new
@cmp:   ldy #0
        lda (P1),y
        cmp VARNAM
        bne @next
        iny
        lda (P1),y
        cmp VARNAM+1
        beq @found
@next:  lda P1
        clc
        adc #7
        sta P1
        bcc @find
        inc P1+1
        bne @find
@found: plp
@val:   lda P1
        clc
        adc #2
        sta VARPNT
        lda P1+1
        adc #0
        sta VARPNT+1
        rts
@new:   plp
        bcs @make
        lda #<ZERO5 - 2         ; read before written: a zero
        sta P1
        lda #>(ZERO5 - 2)
        sta P1+1
        bne @val
@make:  lda ARYTAB                ; a new one at the arrays' start
        sta P1
        lda ARYTAB+1
        sta P1+1
        lda #7
        jsr ROOM
        jsr GAP
        lda ARYTAB
        clc
        adc #7
        sta ARYTAB
        bcc @val
        inc ARYTAB+1
        bne @val

; Opens a gap of T0/T1 bytes at P1, room for it made: what lies from P1 to
; STREND moves up, STREND with it; the gap is zeroed, VARNAM at its start.
GAP:    lda STREND
        sec
        sbc P1
        sta P3
        lda STREND+1
        sbc P1+1
        sta P3+1
        lda P1
        pha
        clc
        adc T0
        sta P2
        lda P1+1
        pha
        adc T1
        sta P2+1
        lda T0
        clc
        adc STREND
        sta STREND
        lda T1
        adc STREND+1
        sta STREND+1
        jsr MOVMEM
        pla
        sta P1+1
        sta P2+1
        pla
        sta P1
        sta P2
        lda #0                  ; zeros, the whole pages first
        tay
        ldx T1
        beq @part
@pg:    sta (P2),y
        iny
        bne @pg
        inc P2+1
        jsr JKEEP
        dex
        bne @pg
@part:  ldy T0
        beq @name
@pb:    dey
        sta (P2),y
        bne @pb
@name:  lda VARNAM
        sta (P1),y
        iny
        lda VARNAM+1
        sta (P1),y
        rts

; Makes sure that A more bytes (T0/T1 for ROOM16) fit between the arrays
; and the strings, collecting the garbage if they do not.
ROOM:   sta T0
        lda #0
        sta T1
ROOM16: jsr @try
        bcc @ok
        jsr GARBAGE
        jsr @try
        bcc @ok
        jmp MEMERR
@ok:    rts
@try:   lda STREND
        clc
        adc T0
        tax
        lda STREND+1
        adc T1
        bcs @no
        cpx FRETOP
        sbc FRETOP+1
        rts                     ; carry clear: fits
@no:    rts

; An array element: one or two subscripts in brackets at TXTPTR. DIMFLG $80
; makes the array with them as its highest subscripts. An array: its name,
; its size in bytes, its two sizes (the second 1 for a list), the elements.
ARRAY:  ldx #3                  ; the name, DIMFLG and the type kept over the
@sv:    lda VARNAM,x            ; subscripts, which make no arrays themselves
        pha
        dex
        bpl @sv
        inx
        stx DIMFLG
        jsr SUBSCRIPT
        lda LINNUM
        pha
        lda LINNUM+1
        pha
        lda #0
        sta LINNUM
        sta LINNUM+1
        ldx #1
        jsr CHRGOT
        cmp #','
        bne @one
        jsr SUBSCRIPT
        ldx #2
@one:   stx NDIMS
        jsr CLOSEP
        lda LINNUM
        sta SUBS+2
        lda LINNUM+1
        sta SUBS+3
        pla
        sta SUBS+1
        pla
        sta SUBS
        ldx #0
@rs:    pla
        sta VARNAM,x
        inx
        cpx #4
        bne @rs
        ldx #5                  ; element size: 5, 3 for a string, 2 for an integer
        lda VARTYP
        beq @sz
        ldx #2
        asl
        beq @sz
        inx
@sz:    stx ELSIZE
        lda ARYTAB
        sta P1
        lda ARYTAB+1
        sta P1+1
@find:  lda P1
        cmp STREND
        lda P1+1
        sbc STREND+1
        bcs @new
        ldy #0
        lda (P1),y
        cmp VARNAM
        bne @next
        iny
        lda (P1),y
        cmp VARNAM+1
        beq @found
@next:  ldy #2
        lda (P1),y
        clc
        adc P1
        tax
        iny
        lda (P1),y
        adc P1+1
        sta P1+1
        stx P1
        jmp @find
@found: bit DIMFLG
        bpl @use
        ldx #E_REDIM
        jmp ERROR
@new:   jsr MAKEARRAY
        bit DIMFLG
        bpl @use
        rts
@use:   ldx #0                  ; each subscript below its size
        ldy #5
@chk:   lda SUBS+1,x
        cmp (P1),y
        bcc @ok
        bne @bad
        dey
        lda SUBS,x
        cmp (P1),y
        iny
        bcc @ok
@bad:   ldx #E_SUB
        jmp ERROR
@ok:    iny
        iny
        inx
        inx
        cpx #4
        bne @chk
        ldy #4                  ; (second * size1 + first) * element + 8
        lda (P1),y
        sta T2
        iny
        lda (P1),y
        sta T3
        lda SUBS+2
        ldx SUBS+3
        jsr MUL16
        lda T0
        clc
        adc SUBS
        tay
        lda T1
        adc SUBS+1
        tax
        tya
        jsr MULEL
        lda P1
        clc
        adc T0
        sta VARPNT
        lda P1+1
        adc T1
        sta VARPNT+1
        rts

; A subscript: the expression after TXTPTR into LINNUM.
SUBSCRIPT:
        jsr CHRGET
        jsr EVALNUM
        jmp FACADR

; T0/T1 = A/X * ELSIZE + 8: the bytes of so many elements and the header.
MULEL:  ldy ELSIZE
        sty T2
        ldy #0
        sty T3
        jsr MUL16
        lda T0
        clc
        adc #8
        sta T0
        bcc @d
        inc T1
        beq MEMERR
@d:     rts

MEMERR: ldx #E_MEM
        jmp ERROR

; Makes array VARNAM at STREND, P1 on it: the sizes are SUBS + 1 with DIMFLG,
; else 11 (and 1 for the second of a list).
MAKEARRAY:
        ldx #2
@d:     lda #11
        ldy #0
        bit DIMFLG
        bpl @set
        lda SUBS,x
        ldy SUBS+1,x
        clc
        adc #1
        bcc @set
        iny
        beq MEMERR
@set:   sta DIMS,x
        sty DIMS+1,x
        dex
        dex
        bpl @d
        bit DIMFLG
        bmi @sz
        lda NDIMS
        lsr
        bcc @sz
        sta DIMS+2              ; (A = 0 after the shift) a list: 1
        inc DIMS+2
@sz:    lda DIMS+2
        sta T2
        lda DIMS+3
        sta T3
        lda DIMS
        ldx DIMS+1
        jsr MUL16
        lda T0
        ldx T1
        jsr MULEL
        jsr ROOM16
        lda STREND
        sta P1
        lda STREND+1
        sta P1+1
        jsr GAP
        ldx #$FE
@hd:    iny
        lda T0+2,x              ; T0, T1
        sta (P1),y
        inx
        bne @hd
@dm:    iny
        lda DIMS,x
        sta (P1),y
        inx
        cpx #4
        bne @dm
        rts

; T0/T1 = A/X * T2/T3, unsigned; out of memory when it exceeds 16 bits.
MUL16:  sta T0
        stx T1
        lda #0
        sta LINNUM
        sta LINNUM+1
        ldx #16
@l:     asl LINNUM
        rol LINNUM+1
@ovf:   bcs MEMERR
        asl T0
        rol T1
        bcc @n
        lda LINNUM
        clc
        adc T2
        sta LINNUM
        lda LINNUM+1
        adc T3
        sta LINNUM+1
        bcs @ovf
@n:     dex
        bne @l
        lda LINNUM
        sta T0
        lda LINNUM+1
        sta T1
        rts

; --- numbers -----------------------------------------------------------------------------
; FAC (MOVFM) or ARG (MOVAM) from the 5 bytes at A (low), X (high); K: a
; constant of KPAGE, Z: in zero page.
MOVFMK: ldx #>KPAGE
        bne MOVFM
MOVFMZ: ldx #0
MOVFM:  stx MP+1
        ldx #0
        beq MOVXM
MOVAMK: ldx #>KPAGE
        bne MOVAM
MOVAMZ: ldx #0
MOVAM:  stx MP+1
        ldx #ARGEXP - FACEXP
MOVXM:  sta MP
MOVXP:  ldy #4                  ; (MOVXP: from MP, X 0 for FAC, 6 for ARG)
        lda (MP),y
        sta FAC4,x
        dey
        lda (MP),y
        sta FAC3,x
        dey
        lda (MP),y
        sta FAC2,x
        dey
        lda (MP),y
        sta FACSGN,x
        ora #$80
        sta FAC1,x
        dey
        lda (MP),y
        sta FACEXP,x
        sty FACRND,x
        rts

; FAC, rounded, into the 5 bytes at A (low), X (high); Z: in zero page.
MOVMFZ: ldx #0
MOVMF:  sta MP
        stx MP+1
        jsr ROUND
        ldy #0
        lda FACEXP
        sta (MP),y
        iny
        lda FACSGN
        ora #$7F
        and FAC1
        sta (MP),y
        iny
        lda FAC2
        sta (MP),y
        iny
        lda FAC3
        sta (MP),y
        iny
        lda FAC4
        sta (MP),y
        rts

; ARG = FAC.
FACTOARG:
        ldx #6
@l:     lda FACEXP,x
        sta ARGEXP,x
        dex
        bpl @l
        rts

; Exchanges FAC and ARG.
SWAPFA: ldx #6
@l:     lda FACEXP,x
        ldy ARGEXP,x
        sta ARGEXP,x
        sty FACEXP,x
        dex
        bpl @l
        rts

; Rounds FAC's mantissa by its rounding byte.
ROUND:  lda FACRND
        bpl @clr
        inc FAC4
        bne @clr
        inc FAC3
        bne @clr
        inc FAC2
        bne @clr
        inc FAC1
        bne @clr
        lda #$80
        sta FAC1
        inc FACEXP
        bne @clr
        jmp ERROVF
@clr:   lda #0
        sta FACRND
        rts

; Shifts FAC's mantissa left until its top bit is set.
NORM:   ldx #5
@byte:  lda FAC1
        bne @bits
        dex
        beq ZEROFAC
        lda FACEXP
        sec
        sbc #8
        bcc ZEROFAC
        beq ZEROFAC
        sta FACEXP
        lda FAC2
        sta FAC1
        lda FAC3
        sta FAC2
        lda FAC4
        sta FAC3
        lda FACRND
        sta FAC4
        lda #0
        sta FACRND
        beq @byte
@bits:  bmi @done
@b:     dec FACEXP
        beq ZEROFAC
        asl FACRND
        rol FAC4
        rol FAC3
        rol FAC2
        rol FAC1
        bpl @b
@done:  rts
ZEROFAC:
        lda #0
        sta FACEXP
        sta FACSGN
        sta FACRND
        rts

NEGATE: lda FACEXP
        beq @d
        lda FACSGN
        eor #$FF
        sta FACSGN
@d:     rts

; FAC = ARG - FAC.
FSUB:   jsr NEGATE
; FAC = ARG + FAC.
FADD:   lda ARGEXP
        beq @done
        lda FACEXP
        bne @both
        ldx #6
@cp:    lda ARGEXP,x
        sta FACEXP,x
        dex
        bpl @cp
@done:  rts
@both:  sec
        sbc ARGEXP
        beq @aligned
        bcs @shift
        eor #$FF                ; ARG is larger: exchange
        adc #1
        pha
        jsr SWAPFA
        pla
@shift: cmp #41
        bcs @done               ; ARG is too small to count
@bytes: cmp #8
        bcc @bits
        ldx ARG4
        stx ARGRND
        ldx ARG3
        stx ARG4
        ldx ARG2
        stx ARG3
        ldx ARG1
        stx ARG2
        ldx #0
        stx ARG1
        sbc #8
        bne @bytes
        beq @aligned
@bits:  tax
@b:     lsr ARG1
        ror ARG2
        ror ARG3
        ror ARG4
        ror ARGRND
        dex
        bne @b
@aligned:
        lda FACSGN
        eor ARGSGN
        bmi @sub
        clc
        lda FACRND
        adc ARGRND
        sta FACRND
        lda FAC4
        adc ARG4
        sta FAC4
        lda FAC3
        adc ARG3
        sta FAC3
        lda FAC2
        adc ARG2
        sta FAC2
        lda FAC1
        adc ARG1
        sta FAC1
        bcc @rts
        ror FAC1
        ror FAC2
        ror FAC3
        ror FAC4
        ror FACRND
        inc FACEXP
        bne @rts
        jmp ERROVF
@rts:   rts
@sub:   sec
        lda FACRND
        sbc ARGRND
        sta FACRND
        lda FAC4
        sbc ARG4
        sta FAC4
        lda FAC3
        sbc ARG3
        sta FAC3
        lda FAC2
        sbc ARG2
        sta FAC2
        lda FAC1
        sbc ARG1
        sta FAC1
        bcs @norm
        lda FACSGN              ; the other one was larger: negate
        eor #$FF
        sta FACSGN
        ldx #4
        sec
@neg:   lda #0
        sbc FAC1,x
        sta FAC1,x
        dex
        bpl @neg
@norm:  jmp NORM

; FAC = ARG * FAC.
FMUL:   lda FACEXP
        bne @nz
        rts
@nz:    lda ARGEXP
        bne @ok
@zero0: jmp ZEROFAC
@ok:    jsr ROUND
        lda FACSGN
        eor ARGSGN
        sta RESSGN
        lda ARGEXP
        clc
        adc FACEXP
        php
        sec
        sbc #128
        sta T0
        pla                     ; the carry of the sum
        and #1
        sbc #0
        bmi @zero0              ; too small
        lsr                     ; (carry: 256 and up)
        lda T0
        bcc @lo
        bne MULOVF              ; 256 fits if the product comes below 1/2
        bcs @in                 ; (RESFAC sees to it)
@lo:    beq @zero0
@in:    ldx #4
        lda #0
@clr:   sta RES1,x
        dex
        bpl @clr
        ldx #3
@byte:  lda FAC1,x
        beq @zero
        sta QB
        ldy #8
@bit:   lsr QB
        bcc @noadd
        clc
        lda RES1+3
        adc ARG4
        sta RES1+3
        lda RES1+2
        adc ARG3
        sta RES1+2
        lda RES1+1
        adc ARG2
        sta RES1+1
        lda RES1
        adc ARG1
        sta RES1
@noadd: ror RES1
        ror RES1+1
        ror RES1+2
        ror RES1+3
        ror RES1+4
        dey
        bne @bit
        dex
        bpl @byte
        bmi RESFAC
@zero:  ldy #4                  ; a zero byte: the product a byte on
@z:     lda RES1-1,y
        sta RES1,y
        dey
        bne @z
        sty RES1
        dex
        bpl @byte
        bmi RESFAC
MULOVF: jmp ERROVF

; FAC = RES with the exponent in T0 and the sign RESSGN, normalized. T0 0
; stands for 256 (the product or quotient a power of two too large before
; its normalization): it fits only when RES lies below 1/2, and NORM's first
; shift takes the exponent down to 255.
RESFAC: lda T0
        bne @e
        bit RES1
        bmi MULOVF
@e:     sta FACEXP
        lda RESSGN
        sta FACSGN
        ldx #4
@l:     lda RES1,x
        sta FAC1,x
        dex
        bpl @l
        jmp NORM

; FAC = ARG / FAC.
FDIV:   jsr JKEEP               ; (a division takes some 4500 cycles: SQR's
        lda FACEXP              ; six, a row of them)
        bne @ok
        ldx #E_DIV0
        jmp ERROR
@ok:    lda ARGEXP
        bne @nz
        jmp ZEROFAC
@nz:    jsr ROUND
        lda FACSGN
        eor ARGSGN
        sta RESSGN
        lda ARGEXP              ; ARGEXP - FACEXP + 129
        clc
        adc #129
        php
        sec
        sbc FACEXP
        sta T0
        pla
        and #1
        sbc #0
        bmi ZEROJ
        lsr                     ; as in FMUL
        lda T0
        bcc @lo
        bne @ovf
        bcs @in
@lo:    beq ZEROJ
@in:    lda #0
        sta OVB
        ldx #0
@byte:  ldy #8
@bit:   sec                     ; the remainder ARG, less FAC?
        lda ARG4
        sbc FAC4
        sta T1
        lda ARG3
        sbc FAC3
        sta T2
        lda ARG2
        sbc FAC2
        sta T3
        lda ARG1
        sbc FAC1
        bcs @take
        lsr OVB
        bcc @no
@take:  sta ARG1
        lda T3
        sta ARG2
        lda T2
        sta ARG3
        lda T1
        sta ARG4
        sec
@no:    rol QB
        asl ARGRND
        rol ARG4
        rol ARG3
        rol ARG2
        rol ARG1
        lda #0
        rol
        sta OVB
        dey
        bne @bit
        lda QB
        sta RES1,x
        inx
        cpx #5
        bne @byte
        jmp RESFAC
@ovf:   jmp ERROVF
ZEROJ:  jmp ZEROFAC

; Compares ARG with FAC, FAC rounded first: A = $FF, 0, 1 as ARG is less,
; equal, greater; Z set when equal. Neither changes.
FCOMP:  jsr ROUND
        lda ARGSGN
        eor FACSGN
        bmi @signs              ; (a zero has a clear sign)
        ldx #0
        lda ARGEXP
        cmp FACEXP
        bne @mag
        tay
        beq @eq                 ; both zero
@m:     lda ARG1,x              ; the same exponent: the mantissas
        cmp FAC1,x
        bne @mag
        inx
        cpx #4
        bne @m
@eq:    lda #0
        rts
@mag:   lda #1                  ; |ARG| greater: ARG greater unless negative
        bcs @sg
        lda #$FF
@sg:    bit ARGSGN
        bpl @r
        eor #$FE
@r:     tax                     ; (the flags of A)
        rts
@signs: lda #1                  ; ARG's sign decides
        bne @sg

; Compares the constant A of KPAGE with FAC, which stays.
CMPK:   ldx #6                  ; FAC kept whole, its rounding byte too
@s:     ldy FACEXP,x
        sty TMPA,x
        dex
        bpl @s
        jsr MOVAMK
        jsr FCOMP
        ldx #6
@r:     ldy TMPA,x
        sty FACEXP,x
        dex
        bpl @r
        tax                     ; (the flags of A)
        rts

; A = the sign of FAC: $FF, 0, 1.
SIGN:   lda FACEXP
        beq @d
        lda FACSGN
        bmi @d2
        lda #1
@d:     rts
@d2:    lda #$FF
        rts

; FAC = 10 * FAC.
MUL10:  lda FACEXP
        beq @d
        jsr FACTOARG
        lda FACEXP
        clc
        adc #2
        bcs @ovf
        sta FACEXP
        jsr FADD
        inc FACEXP
        beq @ovf
@d:     rts
@ovf:   jmp ERROVF

; FAC = FAC / 10.
DIV10:  jsr FACTOARG
        lda #<C10
        jsr MOVFMK
        jmp FDIV

; FAC from the signed integer A (high), Y (low).
FLOATS: ldx #0
        cmp #$80
        bcc FLOATX
        dex                     ; below zero: its size, the sign apart
        pha
        tya
        eor #$FF
        adc #0                  ; (carry set)
        tay
        pla
        eor #$FF
        adc #0
        .byte $2C               ; (bit abs: skips the ldx)
; FAC from the unsigned integer A (high), Y (low).
FLOATU: ldx #0
FLOATX: stx FACSGN
        sta FAC1
        sty FAC2
FLOATP: lda #0
        sta FAC3
        sta FAC4
        sta FACRND
        lda #128 + 16
        sta FACEXP
        jmp NORM

; FAC's whole part, toward zero, as 32 bits in FAC1-FAC4 (FAC4 the lowest);
; LOST non-zero when a fraction was dropped; carry set when it needs more.
QINT:   lda #0
        sta LOST
        lda FACEXP
        bne @nz
        sta FAC1
        sta FAC2
        sta FAC3
        sta FAC4
        clc
        rts
@nz:    cmp #128 + 33
        bcs @rts
        lda FACRND
        sta LOST
        lda #128 + 32
        sec
        sbc FACEXP
@by:    cmp #8
        bcc @bits
        tax
        lda FAC4
        ora LOST
        sta LOST
        lda FAC3
        sta FAC4
        lda FAC2
        sta FAC3
        lda FAC1
        sta FAC2
        lda #0
        sta FAC1
        txa
        sbc #8
        bcs @by
@bits:  tax
        beq @done
@b:     lsr FAC1
        ror FAC2
        ror FAC3
        ror FAC4
        bcc @n
        inc LOST
        bne @n
        dec LOST
@n:     dex
        bne @b
@done:  clc
@rts:   rts

; A numeric expression at TXTPTR into FAC.
EVALNUM:
        jsr EVAL
        jmp CHKNUM

; The expression at TXTPTR, 0-65535, into LINNUM.
GETUINT:
        jsr EVALNUM
        lda FACSGN
        bpl QINT16
        bmi BADINT
; The expression at TXTPTR as an address 0-65535 (or -32768 to -1, taken
; modulo 65536) into LINNUM.
GETADR: jsr EVALNUM
FACADR: lda FACSGN
        bpl QINT16
; The signed integer in FAC (-32768 to 32767) into LINNUM.
GETINT: jsr QINT16
        bit FACSGN
        bmi @neg
        cmp #$80
        bcs BADINT
        rts
@neg:   cmp #$80                ; up to 32768
        bcc @ok
        bne BADINT
        lda FAC4
        bne BADINT
@ok:    lda #0
        sec
        sbc LINNUM
        sta LINNUM
        lda #0
        sbc LINNUM+1
        sta LINNUM+1
        rts
; FAC's whole part, 0-65535 whatever the sign, into LINNUM; A the high byte.
QINT16: jsr QINT
        bcs BADINT
        lda FAC1
        ora FAC2
        bne BADINT
        lda FAC4
        sta LINNUM
        lda FAC3
        sta LINNUM+1
        rts
BADINT: jmp ERRVAL

; The expression at TXTPTR as a byte 0-255 into LINNUM and A.
GETBYTE:
        jsr EVALNUM
; FAC as a byte 0-255 into LINNUM and A.
FACBYTE:
        jsr FACADR
        lda LINNUM+1
        bne @bad
        lda LINNUM
        rts
@bad:   jmp ERRVAL

; FAC = the greatest whole number not above FAC.
FLOOR:  lda FACEXP
        cmp #128 + 32
        bcs @done               ; no fraction bits
        jsr QINT
        lda LOST
        beq @float
        bit FACSGN
        bpl @float
        inc FAC4                ; below zero: one further down
        bne @float
        inc FAC3
        bne @float
        inc FAC2
        bne @float
        inc FAC1
@float: lda #128 + 32
        sta FACEXP
        lda #0
        sta FACRND
        jmp NORM
@done:  rts

; Reads a number with an optional sign at TXTPTR (A its first character).
FINSGN: cmp #'-'
        bne @p
        jsr CHRGET
        jsr FIN
        jmp NEGATE
@p:     cmp #'+'
        bne FIN
        jsr CHRGET
; Reads a number at TXTPTR (A its first character, CHRGOT's flags) into FAC:
; digits, a point, an exponent E[+-]digits. TXTPTR ends after it.
FIN:    jsr ZEROFAC
        sta VALTYP
        sta DEXP
        sta DOTFLG              ; bit 7: a point was seen
        jsr CHRGOT
@dig:   bcs @nd
        and #$0F
        pha
        jsr MUL10
        jsr FACTOARG
        pla
        tay
        lda #0
        jsr FLOATU
        jsr FADD
        bit DOTFLG
        bpl @n
        dec DEXP
@n:     jsr JKEEP               ; (each digit, each step of the scale: a
        jsr CHRGET              ; number of many takes frames)
        jmp @dig
@nd:    cmp #'.'
        bne @ne
        bit DOTFLG
        bmi @scale
        lda #$80
        sta DOTFLG
        bne @n
@ne:    and #$DF
        cmp #'E'
        bne @scale
        lda #0
        sta T3                  ; the exponent
        sta T2                  ; its sign
        jsr CHRGET
        bcc @ed
        cmp #'+'
        beq @en
        cmp #'-'
        bne @eend
        dec T2
@en:    jsr CHRGET
@ed:    bcs @eend
        and #$0F
        sta T1
        lda T3
        cmp #10
        bcs @ebig
        asl
        asl
        adc T3
        asl
        adc T1
        .byte $2C
@ebig:  lda #99                 ; (far out of range either way)
        sta T3
        jsr CHRGET
        jmp @ed
@eend:  lda T3
        bit T2
        clc
        bpl @eadd
        eor #$FF                ; DEXP - T3
        sec
@eadd:  adc DEXP
        sta DEXP
@scale: jsr JKEEP
        lda DEXP
        beq @done
        bmi @down
        jsr MUL10
        dec DEXP
        jmp @scale
@down:  jsr DIV10
        inc DEXP
        jmp @scale
@done:  jmp CHRGOT

; FAC as text in NUMBUF, 0-terminated: a space or '-', then up to 9 digits
; with a point where needed, or d.dddE+nn.
FOUT:   ldx #1
        stx OUTIX
        lda #' '
        sta NUMBUF
        lda FACEXP
        bne @nz
        lda #'0'
        jsr @char
        jmp @end
@nz:    bit FACSGN
        bpl @s
        lda #'-'
        sta NUMBUF
@s:     lda #0
        sta FACSGN
        sta DEXP
        jsr ROUND
@up:    lda #<C1E9
        jsr CMPK
        beq @big
        bpl @dn
@big:   jsr DIV10
        inc DEXP
        jsr JKEEP
        jmp @up
@dn:    lda #<C1E8
        jsr CMPK
        bmi @ok
        beq @ok
        jsr MUL10
        dec DEXP
        jsr JKEEP
        jmp @dn
@ok:    jsr JKEEP               ; (the digits take some 9000 cycles)
        lda #<CHALF
        jsr MOVAMK
        jsr FADD
        jsr QINT
        ldx #9                  ; nine digits into DIGBUF+1 on, the last
@d:     cpx #5                  ; first: N / 10 again and again, the
        bne @d0                 ; remainder a digit (halfway: the keyboard)
        jsr JKEEP
@d0:    lda #0
        ldy #32
@b:     asl FAC4
        rol FAC3
        rol FAC2
        rol FAC1
        rol
        cmp #10
        bcc @lt
        sbc #10
        inc FAC4
@lt:    dey
        bne @b
        ora #'0'
        sta DIGBUF,x
        dex
        bne @d
        lda #'0'                ; a 0 before them for .0ddd
        sta DIGBUF
        lda FAC4                ; 1E9 after rounding: a 1 left over
        beq @nine
        lda #'1'
        sta DIGBUF+1
        inc DEXP
@nine:  ldx #9                  ; the significant digits end at NDIG
@strip: lda DIGBUF,x
        cmp #'0'
        bne @stripped
        dex
        bne @strip
@stripped:
        inx
        stx NDIG
        lda #0
        sta T1                  ; $80: with an exponent
        lda DEXP                ; the decimal exponent of the first digit
        clc
        adc #8
        sta DEXP
        clc                     ; T0: the digit the point goes before,
        adc #2                  ; from -2 (.0ddd) to 8 (9 digits and no point)
        cmp #11
        bcc @fix
        lda #$80
        sta T1
        lda #2
@fix:   sta T0
        ldx #1
        tay
        bne @l
        dex                     ; .0ddd: from the 0 before the digits
@l:     cpx NDIG
        bcc @go
        cpx T0
        bcs @fin
@go:    cpx T0
        bne @nd
        lda #'.'
        jsr @char
@nd:    lda DIGBUF,x
        jsr @char
        inx
        bne @l
@fin:   bit T1
        bpl @end
        lda #'E'
        jsr @char
        lda #'+'
        ldx DEXP
        bpl @ep
        lda #0
        sec
        sbc DEXP
        sta DEXP
        lda #'-'
@ep:    jsr @char
        lda DEXP
        ldx #'0'
@tens:  cmp #10
        bcc @ones
        sbc #10
        inx
        bne @tens
@ones:  pha
        txa
        jsr @char
        pla
        ora #'0'
        jsr @char
@end:   lda #0
@char:  ldy OUTIX
        sta NUMBUF,y
        inc OUTIX
        rts

; Prints NUMBUF.
PRNUMBUF:
        ldx #0
@l:     lda NUMBUF,x
        beq @d
        jsr LOUT
        inx
        bne @l
@d:     rts

; Prints FAC as a number.
PRNUM:  jsr FOUT
        ldx #1
        bne PRNUMBUF+2
; Prints the unsigned integer A (high), Y (low).
PRUINT: jsr FLOATU
        jmp PRNUM

; --- functions of analysis ------------------------------------------------------------------
; ARG ^ FAC: a whole power from -255 to 255 by multiplying, any other as
; EXP(FAC * LOG(ARG)), of |ARG| for a whole power (odd: negated).
FPOW:   jsr SWAPFA
        lda #TMPB               ; x
        jsr MOVMFZ
        jsr SWAPFA
        lda #TMPE               ; y
        jsr MOVMFZ
        jsr QINT
        bcs @even               ; 2^32 and beyond: whole and even
        lda LOST
        bne @frac
        lda FAC1
        ora FAC2
        ora FAC3
        bne @wide
        lda FAC4
        sta CNTR
        lda FACSGN
        pha
        lda #<CONE
        jsr MOVFMK
@l:     lda CNTR
        beq @done
        and #3                  ; every fourth: the keyboard
        bne @m
        jsr JKEEP
@m:     lda #TMPB
        jsr MULZ
        dec CNTR
        jmp @l
@done:  pla
        bpl @rts
        lda #<CONE              ; a negative power: 1 / x^n
        jsr MOVAMK
        jmp FDIV
@wide:  lda FAC4                ; a whole power: x's sign is the result's
        lsr                     ; when it is odd, and |x| is taken
        bcc @even
        lda TMPB+1
        .byte $2C               ; (bit abs: skips the lda)
@even:  lda #0
        pha
        asl TMPB+1
        lsr TMPB+1
        bpl @exp                ; (always)
@frac:  lda #0                  ; any other: LOG refuses x below 0
        pha
@exp:   lda #TMPB
        jsr MOVFMZ
        lda FACEXP              ; 0 ^ y: 0
        beq @sign
        jsr LOG
        lda #TMPE
        jsr MULZ
        jsr EXP
@sign:  pla
        bpl @rts
        jmp NEGATE
@rts:   rts

; LOG: x = m * 2^e with m from 1/sqrt 2 to sqrt 2; with t = (m - 1) / (m + 1),
; LOG x = e * LOG 2 + t * P(t^2), P a polynomial of atanh(t) / t.
LOG:    lda FACSGN
        bmi @bad
        lda FACEXP
        bne @ok
@bad:   jmp ERRVAL
@ok:    sec
        sbc #128                ; e
        pha
        lda #128                ; m from 0.5 to 1
        sta FACEXP
        lda #<CSQRH
        jsr CMPK
        bmi @m
        inc FACEXP              ; below 1/sqrt 2: twice that, e one less
        tsx
        dec $0101,x
@m:     lda #<CMONE
        jsr ADDC                ; m - 1, exact
        lda #TMPC
        jsr MOVMFZ
        lda #<CTWO
        jsr ADDC                ; m + 1
        lda #TMPC
        jsr MOVAMZ
        jsr FDIV                ; t
        lda #<LOGTAB
        jsr POLYODD
        lda #TMPC
        jsr MOVMFZ
        pla                     ; e * 256
        ldy #0
        jsr FLOATS
        lda #<CLN2B             ; times LOG 2 / 256
        jsr MULC
        lda #TMPC
        jmp ADDZ

; EXP: with y = x / LOG 2 = n + f, n whole and f from -0.5 to 0.5, EXP x =
; 2^f * 2^n, 2^f a polynomial.
EXP:    lda #<CLOG2E
        jsr MULC
        lda FACEXP              ; |y| of 128 and more: far out
        cmp #128 + 8
        bcc @in
        lda FACSGN
        bmi @zero
        jmp ERROVF
@zero:  jmp ZEROFAC
@in:    lda #TMPC
        jsr MOVMFZ
        lda #<CHALF
        jsr ADDC
        jsr FLOOR               ; n
        lda #TMPD
        jsr MOVMFZ
        jsr GETINT
        lda #TMPD
        jsr MOVFMZ
        jsr NEGATE
        lda #TMPC
        jsr ADDZ                ; f = y - n
        lda #<EXPTAB
        jsr POLY
        lda FACEXP              ; times 2^n
        clc
        adc LINNUM
        tax
        lda LINNUM+1
        adc #0
        bmi @zero
        bne @ovf
        stx FACEXP
        txa
        beq @zero
        rts
@ovf:   jmp ERROVF

; SIN and COS: u = |x| / 2pi, its fraction, a quarter more for COS, folded
; into -1/4 to 1/4 (u - 1 above 3/4, 1/2 - u above 1/4): SIN = u * P(u^2),
; the sign of x kept for SIN.
COS:    lda #0
        sta FACSGN
        lda #<CQUART
        .byte $2C               ; (bit abs: skips the lda)
SIN:    lda #<ZERO5
        ldx FACSGN
        stx TSIGN
        ldx #0
        stx FACSGN
        pha
        lda #<C1O2PI
        jsr MULC
        pla
        jsr ADDC
        jsr FRAC
        lda #<C3QUART
        jsr CMPK
        bpl @le
        lda #<CMONE
        bne @add
@le:    lda #<CQUART
        jsr CMPK
        bpl @poly
        jsr NEGATE
        lda #<CHALF
@add:   jsr ADDC
@poly:  lda #<SINTAB
        jsr POLYODD
; FAC negated when TSIGN is below zero.
SIGNED: bit TSIGN
        bpl @r
        jmp NEGATE
@r:     rts

; ATN: x * P(x^2) up to 1, above it pi/2 - ATN(1/x); the sign of x kept.
ATN:    lda FACSGN
        sta TSIGN
        lda #0
        sta FACSGN
        sta ATNINV
        lda #<CONE
        jsr CMPK
        bpl @in
        dec ATNINV
        lda #<CONE
        jsr MOVAMK
        jsr FDIV
@in:    lda #<ATNTAB
        jsr POLYODD
        bit ATNINV
        bpl SIGNED
        jsr NEGATE
        lda #<CPI2
        jsr ADDC
        jmp SIGNED

; TAN = SIN / COS.
TAN:    lda #TMPE
        jsr MOVMFZ
        jsr COS
        lda #TMPB
        jsr MOVMFZ
        lda #TMPE
        jsr MOVFMZ
        jsr SIN
        jsr FACTOARG
        lda #TMPB
        jsr MOVFMZ
        jmp FDIV

; FAC = FAC - INT(FAC), from 0 up to 1.
FRAC:   lda #TMPC
        jsr MOVMFZ
        jsr FLOOR
        jsr NEGATE
        lda #TMPC
        jmp ADDZ

; FAC = x * P(x^2), x = FAC, the polynomial's table at A (see POLY).
POLYODD:
        pha
        lda #TMPD
        jsr MOVMFZ
        jsr FACTOARG
        jsr FMUL
        pla
        jsr POLY
        lda #TMPD
        jmp MULZ

; FAC = P(FAC) for the polynomial whose table is at A in KPAGE: the degree,
; then the coefficients from the highest power down.
POLY:   sta PT
        lda #PX
        jsr MOVMFZ
        ldx PT
        lda KPAGE & $FF00,x
        sta CNTR
        inx
        txa
        sta PT
        jsr MOVFMK
@l:     lda CNTR                ; every second term, the last among them:
        and #1                  ; the keyboard (a term takes up to 3500
        beq @m                  ; cycles)
        jsr JKEEP
@m:     lda #PX
        jsr MULZ
        lda PT
        clc
        adc #5
        sta PT
        jsr ADDC
        dec CNTR
        bne @l
        rts

; FAC plus or times a constant of KPAGE (C) or a number in zero page (Z).
ADDC:   jsr MOVAMK
        jmp FADD
ADDZ:   jsr MOVAMZ
        jmp FADD
MULC:   jsr MOVAMK
        jmp FMUL
MULZ:   jsr MOVAMZ
        jmp FMUL

SQR:    lda FACEXP
        beq @rts
        lda FACSGN
        bpl @ok
        jmp ERRVAL
@ok:    lda #TMPA
        jsr MOVMFZ
        lda FACEXP              ; a first guess: half the exponent
        sec
        sbc #128
        cmp #$80
        ror
        clc
        adc #128
        sta FACEXP
        lda #6
        sta CNTR
@l:     lda #TMPB
        jsr MOVMFZ
        lda #TMPA
        jsr MOVAMZ
        jsr FDIV
        lda #TMPB
        jsr ADDZ
        dec FACEXP
        dec CNTR
        bne @l
@rts:   rts

; RND(x): x < 0 starts the sequence from x, 0 repeats the last number, above
; 0 gives the next one, from 0 up to 1: frac(r * 9821 + 0.211327).
RND:    lda FACEXP
        beq @last
        lda FACSGN
        bpl @next
        lda #0                  ; below 0: from |x| * 0.211327, not the last one
        sta FACSGN
        lda #<CRNDB
        bne @mul
@next:  lda #SEED
        jsr MOVFMZ
        lda #<CRNDA
@mul:   jsr MULC
        lda #<CRNDB
        jsr ADDC
        jsr FRAC
        lda #SEED
        jsr MOVMFZ
@last:  lda #SEED
        jmp MOVFMZ

; --- tables ----------------------------------------------------------------------------------
KWCOUNT .set 0
.macro KW s
  .repeat .strlen(s) - 1, i
        .byte .strat(s, i)
  .endrepeat
        .byte .strat(s, .strlen(s) - 1) | $80
KWCOUNT .set KWCOUNT + 1
.endmacro

KEYWORDS:
        KW "END"
        KW "FOR"
        KW "NEXT"
        KW "DATA"
        KW "INPUT"
        KW "DIM"
        KW "READ"
        KW "LET"
        KW "GOTO"
        KW "RUN"
        KW "IF"
        KW "RESTORE"
        KW "GOSUB"
        KW "RETURN"
        KW "REM"
        KW "STOP"
        KW "ON"
        KW "POKE"
        KW "PRINT"
        KW "CONT"
        KW "LIST"
        KW "CLEAR"
        KW "NEW"
        KW "CALL"
        KW "CLS"
        KW "BEEP"
        KW "LOCATE"
        KW "MON"
        KW "TAB"
        KW "SPC"
        KW "THEN"
        KW "TO"
        KW "STEP"
        KW "NOT"
        KW "AND"
        KW "OR"
        KW "SGN"
        KW "INT"
        KW "ABS"
        KW "FRE"
        KW "SQR"
        KW "RND"
        KW "PEEK"
        KW "LOG"
        KW "EXP"
        KW "SIN"
        KW "COS"
        KW "TAN"
        KW "ATN"
        KW "STR$"
        KW "CHR$"
        KW "LEN"
        KW "VAL"
        KW "ASC"
        KW "LEFT$"
        KW "RIGHT$"
        KW "MID$"
        KW "INKEY$"
; (No token of its own: KWFIND gives GOTO for it, so LIST shows GOTO.)
.assert $80 + KWCOUNT - 1 = T_INKEY, error, "INKEY$ is not the last keyword"
.assert $80 + KWCOUNT = T_GOTO2, error, "T_GOTO2 is not GO TO's place"
        .byte "GO T", 'O' | $80
        .byte 0
.assert * - KEYWORDS <= 256, error, "the keywords take more than a page"

STMTTAB:
        .word STEND-1, STFOR-1, STNEXT-1, SKIPSTMT-1, STINPUT-1, STDIM-1, STREAD-1
        .word LET-1, STGOTO-1, STRUN-1, STIF-1, RESTOREC-1, STGOSUB-1, STRETURN-1
        .word STREM-1, STSTOP-1, STON-1, STPOKE-1, STPRINT-1, STCONT-1, STLIST-1
        .word CLEARC-1, STNEW-1, STCALL-1, JCLS-1, STBEEP-1, STLOCATE-1, JWARM-1

FUNTAB: .word FNSGN-1, FLOOR-1, FNABS-1, FREBYTES-1, SQR-1, RND-1
        .word FNPEEK-1, LOG-1, EXP-1, SIN-1, COS-1, TAN-1, ATN-1
        .word FNSTR-1
        .word FNCHR-1, FNLEN-1, FNVAL-1, FNASC-1, FNLEFT-1, FNRIGHT-1, FNMID-1
        .word FNINKEY-1

M_READY  = 16
M_IN     = 17
M_BANNER = 18
M_FREE   = 19
M_REDO   = 20
MSGS:   .byte "Sintaksna greška", 0
        .byte "Nedostaje memorije", 0
        .byte "Dijeljenje s nulom", 0
        .byte "Prekid", 0
        .byte "NEXT bez FOR", 0
        .byte "RETURN bez GOSUB", 0
        .byte "Nema retka", 0
        .byte "Prevelik broj", 0
        .byte "Kriva vrijednost", 0
        .byte "Pogrešan tip", 0
        .byte "Predugačak niz", 0
        .byte "Nema podataka", 0
        .byte "Krivi indeks", 0
        .byte "Ponovljen DIM", 0
        .byte "Nema nastavka", 0
        .byte "Presložen izraz", 0
        .byte "Spreman", CR, 0
        .byte " u ", 0
        .byte "KAVOR BASIC 1.0", CR, 0
        .byte " slobodnih bajtova", CR, 0
        .byte "?Ponovite unos", CR, 0

