; Small routines that test the emulated MZ-700 itself (tests/mz700_test.cpp). Each returns with
; RET. Assembled by the build at C000H and at D000H (in the video RAM).

PORTC   equ 0E002h
CONTROL equ 0E003h
LEVEL   equ 20h

        public Delay, WaitEdge, ToggleMotor, WriteRom

        org ORIGIN

; 200 passes of DJNZ: 7 + 199 * 13 + 8 = 2602 T-states, and 10 for the RET.
Delay:  ld b,200
delay1: djnz delay1
        ret

; Polls the tape level until it changes: DE = the polls, 36 T-states each.
WaitEdge:
        ld hl,PORTC
        ld a,(hl)
        and LEVEL
        ld c,a
        ld de,0
wait1:  inc de                  ; 6
        ld a,(hl)               ; 7
        and LEVEL               ; 7
        cp c                    ; 4
        jr z,wait1              ; 12
        ret

; A rising edge of port C bit 3, through the control word.
ToggleMotor:
        ld a,07h
        ld (CONTROL),a
        ld a,06h
        ld (CONTROL),a
        ret

; A write where the monitor ROM is.
WriteRom:
        ld a,55h
        ld (0100h),a
        ret
