; The tests' tape reader: reads one file from the cassette input as the MZ-700's monitor does
; when told to load, cycle by cycle, written from what is known of the machine's reader:
;
; - After the motor starts it waits about 1.8 s (6,441,000 T-states; 1.80 s at 3.579545 MHz,
;   1.82 s at 3.546895 MHz), before each of the two blocks it reads.
; - A block begins with 100 short pulses in a row (a long one starts the count again), then
;   exactly N long pulses and at least N short ones (N = 40 before a header, 20 before a body),
;   then one long pulse; anything else starts the search again.
; - A pulse, or bit: wait for the level to be low, then for it to rise; read the level 1252 to
;   1283 T-states after the rise (the rise is seen within the 32 T-states of one pass of the loop
;   that waits for it, and the read comes 1252 T-states after the read that saw it: the middle of
;   the 1233 to 1303 T-states the machine allows). High there is a long pulse, a 1; low a short
;   one, a 0.
; - A byte is a long start pulse and 8 bits, most significant first. A block copy is its bytes
;   and its check, two bytes, high first: the number of 1 bits in the block's bytes.
; - A copy whose start pulses and check are right is taken at once. After an error the second
;   copy is read: 100 short pulses in a row (of the 256 between the copies), then the first long
;   pulse is the start pulse of its first byte.
;
; It reads the header (128 bytes) to 10F0H and the body (its Size) to its load address, then
; stops at Done with A = 0 (loaded), 1 (the header failed) or 2 (the body failed). It never
; gives up on its own: a recording it cannot read keeps it searching until the test's budget
; ends.
;
; Assembled by the build (pasmo) at 0100H, where the monitor ROM would be; ORIGIN is given on
; pasmo's command line.

PORTC   equ 0E002h              ; 8255 port C: bit 5 the tape level, bit 4 the motor sense
CONTROL equ 0E003h              ; 8255 control: bit set/reset of port C
LEVEL   equ 20h
MOTOR   equ 10h
HEADER  equ 10F0h               ; where the header goes
HSIZE   equ HEADER + 12h        ; its Size and load address
HLOAD   equ HEADER + 14h
READ_PASSES equ 76              ; delay loop passes between the rise and the read (see Pulse)
WAIT_PASSES equ 1568            ; outer passes of the 1.8 s wait (4108 T-states each)

        public Start, Done

        org ORIGIN

Start:  di
        ld sp,HEADER
        call MotorOn
        call Wait18
        ld e,40
        call Mark
        ld hl,HEADER
        ld bc,128
        call Block
        ld a,1
        jr nz,Done
        call Wait18
        ld e,20
        call Mark
        ld hl,(HLOAD)
        ld bc,(HSIZE)
        call Block
        ld a,2
        jr nz,Done
        xor a
Done:   halt

; Starts the motor when it is not running: a rising edge of port C bit 3 toggles it.
MotorOn:
        ld a,(PORTC)
        and MOTOR
        ret nz
        ld a,07h                ; bit 3 set
        ld (CONTROL),a
        ld a,06h                ; bit 3 reset
        ld (CONTROL),a
        ret

; About 1.8 s: WAIT_PASSES * 4108 T-states.
Wait18: ld bc,WAIT_PASSES
w18o:   ld a,255
w18i:   dec a                   ; 4
        jr nz,w18i              ; 12
        dec bc
        ld a,b
        or c
        jr nz,w18o
        ret

; One pulse: carry set for a long one. Uses A only. From the start of the read that saw the rise
; to the start of the read of the bit: 13 + 7 + 7 + 7 + (READ_PASSES * 16 - 5) + 7 = 1252
; T-states; both reads fall at the same point of their instruction.
Pulse:  ld a,(PORTC)            ; wait for the level to be low
        and LEVEL
        jr nz,Pulse
bitr:   ld a,(PORTC)            ; 13: wait for it to rise, one pass every 32 T-states
        and LEVEL               ; 7
        jr z,bitr               ; 12 / 7
        ld a,READ_PASSES        ; 7
bitd:   dec a                   ; 4
        jr nz,bitd              ; 12 / 7
        cp 0                    ; 7
        ld a,(PORTC)            ; the read
        and LEVEL
        add a,256 - LEVEL       ; carry when the level bit is set
        ret

; A tape mark: E = N. Returns after the long pulse that follows it.
Mark:   ld c,100
mark1:  call Pulse
        jr c,Mark
        dec c
        jr nz,mark1
mark2:  call Pulse              ; more short pulses of the gap, up to the first long one
        jr nc,mark2
        ld c,e
        dec c
mark3:  call Pulse              ; the other N - 1 long pulses
        jr nc,Mark
        dec c
        jr nz,mark3
        ld c,e
mark4:  call Pulse              ; N short pulses
        jr c,Mark
        dec c
        jr nz,mark4
mark5:  call Pulse              ; up to the long pulse after them
        jr nc,mark5
        ret

; A block: HL = where its BC bytes go. The tape mark has been read. Z when a copy passed.
Block:  push hl
        push bc
        call Pulse              ; the first byte's start pulse
        jr nc,block2            ; none: the first copy failed
        call Copy
        jr nz,block2
        pop bc
        pop hl
        ret
block2: pop bc
        pop hl
block3: ld e,100                ; the second copy: 100 short pulses in a row
block4: call Pulse
        jr c,block3
        dec e
        jr nz,block4
block5: call Pulse              ; then its first long pulse: the first start pulse
        jr nc,block5
        jp Copy

; One copy: HL = where its BC bytes go, its first start pulse read. Z when it passed.
Copy:   ld ix,0                 ; the 1 bits counted
        ld a,b
        or c
        jr z,copy3              ; no bytes: the check's start pulse was the one read
        jr copy2
copy1:  call Pulse              ; a start pulse
        jr nc,fail
copy2:  call GetByte
        ld (hl),a
        inc hl
        dec bc
        ld a,b
        or c
        jr nz,copy1
        call Pulse              ; the check's start pulse
        jr nc,fail
copy3:  push ix
        call GetByte
        ld e,a                  ; its high byte
        call Pulse
        jr nc,fail2
        call GetByte
        pop hl
        cp l
        ret nz
        ld a,e
        cp h
        ret
fail2:  pop hl
fail:   or 1                    ; NZ
        ret

; Eight bits, most significant first, into A; each 1 counted in IX.
GetByte: ld d,1                 ; a marker bit that leaves D after eight shifts
byte1:  call Pulse
        jr nc,byte2
        inc ix
byte2:  rl d
        jr nc,byte1
        ld a,d
        ret
