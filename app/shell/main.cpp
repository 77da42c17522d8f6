/*
 * Hands the process to RingsiftMain and returns its result as exit status.
 */
#include "shell/Entry.h"

int main()
{
    return RingsiftMain();
}
