; DATA002.DAT, the child program of the DOS demo and tests (a .COM file, whatever its name): it
; prints a line a second for a few seconds, timed by the BIOS clock at 0040:006Ch, so the music
; plays on while it runs. CHILDSECS=N in the environment makes it N seconds (1 to 99; 5 without
; it). It writes the BIOS tick count at its start and its end, and the largest block of memory DOS
; has free while it runs, to CHILD.LOG:
;   start <ticks> <free paragraphs>
;   end <ticks>
; Ticks come 18.2 a second when the timer runs at its own rate (about 18.18 while the music plays:
; every 55th of its 1000 interrupts a second).

bits 16
org 0x100

start:
    mov sp, stack_top
    mov bx, stack_top + 15          ; keep only the program's own memory
    mov cl, 4
    shr bx, cl
    mov ah, 0x4A
    int 0x21
    mov di, bss_start               ; DOS leaves the memory after the file as it found it
    mov cx, stack - bss_start
    xor al, al
    cld
    rep stosb
    call bios_ticks
    mov [start_ticks], ax
    mov [start_ticks + 2], dx
    call seconds_wanted
    mov [seconds], ax

    mov di, text
    mov si, start_word
    call copy_word
    mov ax, [start_ticks]
    mov dx, [start_ticks + 2]
    call write_decimal
    mov al, ' '
    stosb
    call largest_free_block
    xor dx, dx
    call write_decimal
    call end_line
    mov ax, 0x3C00                  ; create CHILD.LOG
    xor cx, cx
    mov dx, log_name
    int 0x21
    jc .lines
    mov [log_handle], ax
    call write_text

.lines:
    inc word [line]
    ; wait until start + line * 18.2 ticks (line * 182 / 10)
    mov ax, [line]
    mov bx, 182
    mul bx
    mov bx, 10
    div bx
    add ax, [start_ticks]
    mov [until], ax
    mov dx, [start_ticks + 2]
    adc dx, 0
    mov [until + 2], dx
.wait:
    call bios_ticks
    cmp dx, [until + 2]
    jb .wait
    ja .print
    cmp ax, [until]
    jb .wait
.print:
    mov di, text
    mov si, line_word
    call copy_word
    mov ax, [line]
    xor dx, dx
    call write_decimal
    mov si, of_word
    call copy_word
    mov ax, [seconds]
    xor dx, dx
    call write_decimal
    mov si, line_end_dollar
    call copy_word
    mov ah, 0x09
    mov dx, text
    int 0x21
    mov ax, [line]
    cmp ax, [seconds]
    jb .lines

    mov di, text
    mov si, end_word
    call copy_word
    call bios_ticks
    call write_decimal
    call end_line
    cmp word [log_handle], 0
    je .exit
    call write_text
    mov ah, 0x3E
    mov bx, [log_handle]
    int 0x21
.exit:
    mov ax, 0x4C00
    int 0x21

; ax := CHILDSECS from the environment (1..99), or 5.
seconds_wanted:
    push es
    mov es, [0x2C]
    xor di, di
.variable:
    cmp byte [es:di], 0
    je .default
    mov si, seconds_name
    mov cx, seconds_name_length
    push di
    repe cmpsb
    pop ax
    je .value
    mov di, ax
.skip:
    inc di
    cmp byte [es:di - 1], 0
    jne .skip
    jmp .variable
.value:
    xor ax, ax
.digit:
    mov bl, [es:di]
    sub bl, '0'
    cmp bl, 9
    ja .got
    mov bh, 10
    mul bh
    add al, bl
    inc di
    cmp ax, 99
    jbe .digit
.got:
    test ax, ax
    jz .default
    cmp ax, 99
    jbe .done
.default:
    mov ax, 5
.done:
    pop es
    ret

; Copies the zero-terminated text at ds:si to es:di.
copy_word:
    lodsb
    test al, al
    jz .done
    stosb
    jmp copy_word
.done:
    ret

end_line:
    mov ax, 0x0A0D
    stosw
    ret

; Writes text..di to the log.
write_text:
    mov cx, di
    sub cx, text
    mov ah, 0x40
    mov bx, [log_handle]
    mov dx, text
    int 0x21
    ret

%include "decimal.inc"

log_name: db "CHILD.LOG", 0
seconds_name: db "CHILDSECS="
seconds_name_length equ $ - seconds_name
start_word: db "start ", 0
end_word: db "end ", 0
line_word: db "child line ", 0
of_word: db " of ", 0
line_end_dollar: db 13, 10, "$", 0

section .bss
bss_start:
start_ticks: resd 1
until: resd 1
seconds: resw 1
line: resw 1
log_handle: resw 1
text: resb 64
stack: resb 256
stack_top:
