# A program that loads its own absolute address, so that the image needs a
# base relocation: its .reloc section follows .rsrc.
    .text
    .globl start
start:
    movabs $start, %rax
    ret
