/* Presses and releases one key as Windows delivers a key press: to the window that has the
 * keyboard focus in the foreground, wherever the pointer is. The argument is the virtual-key code
 * (13 Return, 9 Tab). Inside Wine's own desktop a key sent through the X server reaches Windows
 * only while the X server gives the desktop window its focus, which without a window manager
 * depends on where the pointer is; this goes in where Windows' own input does. Built with MinGW,
 * linked statically so that it needs nothing beside it. */
#include <stdlib.h>
#include <windows.h>

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    INPUT input[2];
    ZeroMemory(input, sizeof input);
    input[0].type = input[1].type = INPUT_KEYBOARD;
    input[0].ki.wVk = input[1].ki.wVk = (WORD)strtol(argv[1], NULL, 10);
    input[1].ki.dwFlags = KEYEVENTF_KEYUP;
    return SendInput(2, input, sizeof(INPUT)) == 2 ? 0 : 1;
}
