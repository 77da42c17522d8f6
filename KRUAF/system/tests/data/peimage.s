# The smallest program: returns 0. Assembled for both PE fixtures.
    .text
    .globl start
    .globl _start
start:
_start:
    xorl %eax, %eax
    ret
