; mztape's turbo loader: a small machine-code program that the MZ-700's monitor loads with `L`
; from the standard form and starts; it reads the program behind it from the tape at two or three
; times the speed and starts it. It calls no routine of the monitor on its way: it polls the
; cassette input itself and writes the screen directly, so it works whatever the monitor.
;
; The turbo part of the recording (cassette/turbo.h writes it; N is the speed factor, 2 or 3):
;
;   unit      S/2 = 6806 / (24 N) us, to the nanosecond: 141.792 us at 2, 94.528 us at 3 (a byte
;             takes 24 halves on average, the N-th part of the 6806 us of a byte of the machine's
;             pulses with four 1 bits)
;   pulses    each a high half and a low half of equal length:
;               short  S          (halves S/2): a 0, and the pilot
;               long   2 S        (halves S):   a 1
;               sync   4 S        (halves 2 S)
;   layout    lead pilot of 1800 N short pulses (about 1 s), then blocks, each
;               sync, its bytes, its check (2 bytes), then 384 short pulses
;             block 0: the program's 128-byte header; blocks 1, 2, ...: its body in pieces of 256
;             bytes (the last one shorter; none for an empty body)
;   byte      8 pulses, most significant bit first; no start bit
;   check     two bytes, c1 then c2: c1 = 0 and c2 = the block's number (0 for the header, then
;             1, 2, ... modulo 256), then for every byte b in turn c1 = c1 + b, c2 = c2 + c1, both
;             modulo 256. Swapped, lost or doubled bits, and a block read in another's place, all
;             change it.
;
; How it reads them, whatever the polarity and the speed:
; - It waits for any change of the level (either edge) and counts passes of a 41 T-state loop. A
;   pulse is the time of two changes, from its first edge to the first edge of the next pulse.
; - Each block's pilot sets the timing: 256 whole periods in a row, each of 8 to 43 passes (at
;   either clock and 30 % slow or fast a pilot pulse takes 12 to 35; nothing of the standard form
;   follows the loader's own file), summed; their mean P (the sum's high byte) is one short
;   pulse. A pulse longer than 1.5 P is a 1. The sync is found as the first single half period
;   longer than P: it is the sync's first half in either polarity, so what follows the sync's
;   second half is a byte's first pulse.
; - The code between two changes is counted in: each count starts at the passes the code since the
;   last change took (PRE, PRE_FIRST, PRE_PILOT below), so a count is the time since the last
;   pulse began, in passes, on every path.
; - Only the timing loop polls the tape; it and all the code run in main RAM. The screen (video
;   RAM, where the CPU waits while the picture is drawn) is written only between blocks.
;
; On the screen: the program's name, and below it a bar that fills as the body's blocks come in.
; A block that fails its check, a header that disagrees with the parameters, or a tape that
; stops inside a block shows LOAD ERROR, stops the motor and after about 3 s goes to the monitor's
; address in the parameters: the program is never started half loaded. After the last block it stops the motor, puts the interrupts back as it
; found them and jumps to the program's exec address.
;
; What it touches: its own bytes, a few bytes of the stack it was started with, 10F0H-116FH (the
; program's header, as the monitor's `L` leaves a header there), the program's bytes and the
; screen. The encoder places it (at a page boundary, from its assembly at 0000H and at 0100H: the
; bytes that differ are the high bytes of its own addresses) where the program leaves room.
;
; Assembled by the build (pasmo) at ORIGIN, given on pasmo's command line.

PORTC   equ 0E002h              ; 8255 port C: bit 5 the tape level, bit 4 the motor sense
CONTROL equ 0E003h              ; 8255 control: bit set/reset of port C
LEVEL   equ 20h
MOTOR   equ 10h
VRAM    equ 0D000h              ; characters, 40 a row, in display codes
COLOUR  equ 0D800h              ; a colour byte per character: foreground * 16 + background
HEADER  equ 10F0h               ; where the monitor keeps a file's header
HeaderLength equ 128
BlockLength  equ 256
NAME_AT equ VRAM + 10 * 40 + 2
BAR_AT  equ COLOUR + 12 * 40
ERROR_AT equ VRAM + 14 * 40 + 15
BAR_EMPTY equ 70h               ; white on black
BAR_FULL equ 74h                ; white on green
PMIN    equ 8                   ; a pilot period, in passes of Edge
PMAX    equ 44
PRE_PILOT equ 4                 ; passes the code between two pilot periods takes
PRE     equ 3                   ; ... between two bits of a byte
PRE_FIRST equ 6                 ; ... between a byte's last bit and the next byte's first

        public ParamSize, ParamLoad, ParamExec, ParamBarStep, ParamMonitor
        public HeaderLength, BlockLength

        org ORIGIN

Start:  jr Begin
; Set by the encoder for each program: its Size, load and exec address as in its header (the
; loaded header must agree), the bar's growth per body block (columns * 256), and where an error
; goes back to.
ParamSize:    dw 0
ParamLoad:    dw 0
ParamExec:    dw 0
ParamBarStep: dw 0
ParamMonitor: dw 0

Begin:  ld a,i                  ; P/V: were the interrupts on?
        di
        push af
        ld (savedSp),sp
        call Screen
        ld a,(PORTC)            ; start the motor when it stands
        and MOTOR
        call z,Toggle
        ld hl,HEADER            ; block 0: the header
        ld bc,HeaderLength
        xor a
        call Block
        jr c,Fail
        jr nz,Fail
        ld hl,HEADER + 12h      ; its Size, load and exec must be the ones expected
        ld de,ParamSize
        ld b,6
same:   ld a,(de)
        cp (hl)
        jr nz,Fail
        inc hl
        inc de
        djnz same
        ld hl,(ParamLoad)
        ld de,(ParamSize)
        ld a,1
body:   ld (number),a
        ld a,d
        or e
        jr z,Done
        ld bc,BlockLength       ; a block of 256 bytes, or what is left
        dec d
        inc d
        jr nz,body1
        ld c,e
        ld b,0
body1:  push hl
        push de
        push bc
        ld a,(number)
        call Block
        pop bc
        pop de
        pop hl
        jr c,Fail
        jr nz,Fail
        add hl,bc               ; on to the next block
        ex de,hl
        or a
        sbc hl,bc
        ex de,hl
        push hl
        push de
        call Bar
        pop de
        pop hl
        ld a,(number)
        inc a
        jr body

Done:   call MotorOff
        pop af
        jp po,done1
        ei
done1:  ld hl,(ParamExec)
        jp (hl)

Fail:   ld sp,(savedSp)
        ld hl,error
        ld de,ERROR_AT
        ld b,10
        call Text
        call MotorOff
        ld e,6                  ; about 3 s: 6 * 65536 * 26 T-states
fail1:  ld bc,0
fail2:  dec bc
        ld a,b
        or c
        jr nz,fail2
        dec e
        jr nz,fail1
        pop af
        jp po,fail3
        ei
fail3:  ld hl,(ParamMonitor)
        jp (hl)

MotorOff:
        ld a,(PORTC)
        and MOTOR
        ret z
; A rising edge of port C bit 3 starts or stops the motor.
Toggle: ld a,07h                ; bit 3 set
        ld (CONTROL),a
        ld a,06h                ; bit 3 reset
        ld (CONTROL),a
        ret

; The screen: cleared, the name from the header the monitor loaded, the bar empty.
Screen: ld hl,VRAM
        ld de,VRAM + 1
        ld bc,40 * 25 - 1
        ld (hl),0
        ldir
        ld hl,BAR_AT
        ld de,BAR_AT + 1
        ld bc,39
        ld (hl),BAR_EMPTY
        ldir
        ld hl,HEADER + 1
        ld de,NAME_AT
        ld b,17
; Text: the characters at HL, up to B of them or a 0DH, to the screen at DE. Letters and digits
; are shown, anything else as a blank.
Text:   ld a,(hl)
        cp 0Dh
        ret z
        sub 'A'
        cp 26
        jr nc,text1
        inc a                   ; A to Z: display codes 01H to 1AH
        jr text3
text1:  add a,'A' - '0'
        cp 10
        jr nc,text2
        add a,20h               ; 0 to 9: 20H to 29H
        jr text3
text2:  xor a                   ; a blank
text3:  ld (de),a
        inc hl
        inc de
        djnz Text
        ret

; The bar: BAR_FULL for the columns done so far.
Bar:    ld hl,(done)
        ld de,(ParamBarStep)
        add hl,de
        ld (done),hl
        ld a,h
        cp 41
        jr c,bar1
        ld a,40
bar1:   or a
        ret z
        ld b,a
        ld hl,BAR_AT
bar2:   ld (hl),BAR_FULL
        inc hl
        djnz bar2
        ret

; One block, number A: its BC bytes to HL. Carry when the tape stopped, NZ when its check failed.
Block:  ld (number),a
        ld (to),hl
        ld (length),bc
        ld hl,PORTC
        ld a,(hl)
        and LEVEL
        ld c,a
        call Pilot
        call Sync
        ret c
        exx
        ld hl,(to)
        ld bc,(length)
        ld d,0                  ; c1
        ld a,(number)
        ld e,a                  ; c2
        exx
block1: call GetByte
        ret c
        exx
        ld (hl),a
        inc hl
        add a,d
        ld d,a
        add a,e
        ld e,a
        dec bc
        ld a,b
        or c
        exx
        jr nz,block1
        call GetByte
        ret c
        exx
        cp d
        exx
        ret nz
        call GetByte
        ret c
        exx
        cp e
        exx
        ret

; Waits for the level to change. HL = PORTC, C = the level last seen; counts B up once per pass
; of 41 T-states. Returns the new level in C, or carry when B ran out (about 2.8 ms, no edge).
Edge:   inc b                   ; 4
        jr z,edge1              ; 7
        ld a,(hl)               ; 7
        xor c                   ; 4
        and LEVEL               ; 7
        jr z,Edge               ; 12
        xor c                   ; the new level; carry clear
        ld c,a
        ret
edge1:  scf
        ret

; A whole period: two changes, counted on from B. Carry when the tape stopped.
Period: call Edge
        ret c
        jp Edge

; Eight pulses into A, most significant bit first. Carry when the tape stopped.
GetByte:
        ld e,1                  ; a marker bit that leaves E after eight shifts
        ld b,PRE_FIRST
        jr getb2
getb1:  ld b,PRE
getb2:  call Period
        ret c
Threshold:
        ld a,0                  ; 1.5 P, set by Pilot
        cp b                    ; carry for a long pulse
        rl e
        jr nc,getb1
        ld a,e
        or a
        ret

; The pilot: 256 whole periods in a row of PMIN to PMAX passes; their mean sets the thresholds.
; It waits as long as it takes.
Pilot:  exx
        ld hl,0                 ; the sum
        ld e,0                  ; 256 periods
        exx
pilot1: ld b,PRE_PILOT
        call Period
        jr c,Pilot
        ld a,b
        cp PMIN
        jr c,Pilot
        cp PMAX
        jr nc,Pilot
        exx
        ld c,a
        ld b,0
        add hl,bc
        dec e
        exx
        jr nz,pilot1
        exx
        ld a,h                  ; P
        ld (SyncThreshold + 1),a
        ld d,h
        ld e,l
        srl d
        rr e
        add hl,de
        ld a,h                  ; 1.5 P
        ld (Threshold + 1),a
        exx
        ret

; The sync: half periods until one is longer than P, then the other half. Carry when the tape
; stopped.
Sync:   ld b,0
        call Edge
        ret c
SyncThreshold:
        ld a,0                  ; P, set by Pilot
        cp b
        jr nc,Sync
        ld b,0
        jp Edge

error:  db 'LOAD ERROR'
number: db 0
to:     dw 0
length: dw 0
done:   dw 0
savedSp: dw 0
