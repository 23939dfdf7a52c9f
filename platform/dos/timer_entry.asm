; The timer interrupt's entry. It is entered on whatever stack the interrupted code had (the
; child's, most of the time), with interrupts disabled by the interrupt itself. It saves every
; register, switches to the program's own segment and a stack of its own, and calls the C++
; handler, which acknowledges the interrupt controller and enables interrupts before its work.
; So the next timer interrupt may arrive while this one is still running: such an entry finds the
; program's segment already in place and runs on the interrupt stack below the one it
; interrupted. The stack holds ENTRY_DEPTH entries; one more is acknowledged and dropped.
;
; When the handler has asked for it (the previous handler's turn, every 55th interrupt), the
; entry restores every register and jumps to the previous handler, which does its own work,
; acknowledges the controller and returns from the interrupt itself.
;
; Assembled with -DPROBE for the timing probe: the outermost entries are timed on the interval
; timer's channel 2, which the probe starts counting down from 65536 at its input rate.

bits 16

%ifndef ENTRY_DEPTH
%define ENTRY_DEPTH 4
%endif
ENTRY_STACK_BYTES equ 512 * ENTRY_DEPTH

PIC_COMMAND equ 0x20
END_OF_INTERRUPT equ 0x20
PIT_MODE equ 0x43
PIT_CHANNEL2 equ 0x42
LATCH_CHANNEL2 equ 0x80

global timer_entry
global timer_entry_handler, timer_entry_context
global timer_entry_chain_target, timer_entry_chain_pending
global timer_entry_dropped, timer_entry_nested, timer_entry_worst_counts
global timer_entry_stack_bottom, timer_entry_stack_top

section .text

%macro restore_and_leave 0
    popad
    pop gs
    pop fs
    pop es
    pop ds
%endmacro

timer_entry:
    push ds
    push es
    push fs
    push gs
    pushad
    mov ax, cs
    mov ds, ax
    mov es, ax
    cld                             ; the compiler's code takes the direction flag as clear
    inc word [depth]
    cmp word [depth], 1
    jne .nested
    mov [interrupted_ss], ss
    mov [interrupted_esp], esp
    mov ss, ax
    mov esp, timer_entry_stack_top
%ifdef PROBE
    call read_channel2
    mov [entry_count], ax
%endif
    jmp .run
.nested:
    inc word [timer_entry_nested]
    cmp word [depth], ENTRY_DEPTH
    jbe .run
    inc word [timer_entry_dropped]
    mov al, END_OF_INTERRUPT
    out PIC_COMMAND, al
    dec word [depth]
    restore_and_leave
    iret
.run:
    push dword [timer_entry_context]
    call dword [timer_entry_handler]
    add esp, 4
    cli
    dec word [depth]
    jnz .leave
%ifdef PROBE
    call read_channel2
    mov bx, [entry_count]
    sub bx, ax                      ; the channel counts down
    cmp bx, [timer_entry_worst_counts]
    jbe .timed
    mov [timer_entry_worst_counts], bx
.timed:
%endif
    mov ss, [interrupted_ss]
    mov esp, [interrupted_esp]
.leave:
    cmp word [cs:timer_entry_chain_pending], 0
    je .return
    mov word [cs:timer_entry_chain_pending], 0
    restore_and_leave
    jmp far [cs:timer_entry_chain_target]
.return:
    restore_and_leave
    iret

%ifdef PROBE
; ax := channel 2's count, latched.
read_channel2:
    mov al, LATCH_CHANNEL2
    out PIT_MODE, al
    in al, PIT_CHANNEL2
    mov ah, al
    in al, PIT_CHANNEL2
    xchg al, ah
    ret
%endif

section .data
align 4
timer_entry_handler: dd 0
timer_entry_context: dd 0
timer_entry_chain_target: dd 0
timer_entry_chain_pending: dw 0
timer_entry_dropped: dw 0
timer_entry_nested: dw 0
timer_entry_worst_counts: dw 0
depth: dw 0

section .bss
alignb 4
interrupted_esp: resd 1
interrupted_ss: resw 1
entry_count: resw 1
alignb 16
timer_entry_stack_bottom:
    resb ENTRY_STACK_BYTES
timer_entry_stack_top:

section .note.GNU-stack noalloc noexec nowrite progbits
