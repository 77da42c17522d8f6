// ws2_32.dll: the socket functions are the C library's own; none is offered
// under the Windows names, which would shadow the C library's in this file.
