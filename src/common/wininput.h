// Windows constants of keyboard and mouse messages, key states and timers.
#pragma once

#include "common/winuser.h"

using TIMERPROC = void(WINAPI*)(HWND, UINT, UINT_PTR, DWORD);
using HKL = void*;

// Each button or modifier key has its own bit, and the bits are OR-ed together in a mouse
// message's WPARAM.
constexpr WPARAM MK_LBUTTON = 0x0001;
constexpr WPARAM MK_RBUTTON = 0x0002;
constexpr WPARAM MK_SHIFT = 0x0004;
constexpr WPARAM MK_CONTROL = 0x0008;
constexpr WPARAM MK_MBUTTON = 0x0010;
constexpr WPARAM MK_XBUTTON1 = 0x0020;
constexpr WPARAM MK_XBUTTON2 = 0x0040;

// These number which extra button was meant (1 or 2). They are not bit masks like MK_XBUTTON1 and
// MK_XBUTTON2.
constexpr WORD XBUTTON1 = 1;
constexpr WORD XBUTTON2 = 2;

constexpr WPARAM WA_ACTIVE = 1;

constexpr UINT CS_DBLCLKS = 0x0008;

constexpr int VK_LBUTTON = 0x01;
constexpr int VK_RBUTTON = 0x02;
constexpr int VK_MBUTTON = 0x04;
constexpr int VK_XBUTTON1 = 0x05;
constexpr int VK_XBUTTON2 = 0x06;
constexpr int VK_BACK = 0x08;
constexpr int VK_SHIFT = 0x10;
constexpr int VK_CONTROL = 0x11;
constexpr int VK_MENU = 0x12;
constexpr int VK_ESCAPE = 0x1B;
constexpr int VK_LWIN = 0x5B;
// VK_F1 to VK_F24 are contiguous, so key Fn is VK_F1 + n - 1; F12 is 0x7B.
constexpr int VK_F1 = 0x70;
constexpr int VK_F24 = 0x87;
