/* A .COM image: everything in one 64 KB segment from offset 100h on (the PSP lies below), the
   start first. Zeroed data and then the 4000-byte stack follow the image; the program's memory
   block is shrunk to their end. */
OUTPUT_FORMAT(binary)
ENTRY(start)
SECTIONS {
  . = 0x100;
  .text : { *(.start) *(.text .text.*) }
  .rodata : { *(.rodata .rodata.*) }
  .init_array : {
    __init_array_start = .;
    KEEP(*(SORT(.init_array.*)))
    KEEP(*(.init_array))
    __init_array_end = .;
  }
  .data : { *(.data .data.*) }
  __image_end = .;
  .bss (NOLOAD) : ALIGN(16) {
    __bss_start = .;
    *(.bss .bss.* COMMON)
    . = ALIGN(16);
    __bss_end = .;
    __stack_bottom = .;
    . += 4000;
    __stack_top = .;
  }
  __memory_end = .;
  __memory_paragraphs = (__memory_end + 15) / 16;
  ASSERT(__memory_end <= 0x10000, "the program does not fit in one 64 KB segment")
  /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.got*) *(.plt*) }
}
