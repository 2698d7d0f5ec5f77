#pragma once
// Forms, the application object, the screen, and hints.
//
// TApplication runs the main thread's message loop, owns the forms it creates, serves the workers'
// hand-overs (a message-only window is woken by a posted message), reports exceptions that escape an event
// and shows hints: when the mouse rests on a control whose hint is to be shown, a hint window of the class
// that HintWindowClass names appears after HintPause and goes when the mouse leaves. TScreen answers the
// forms in z-order, font names, monitors and the desktop. The process is per-monitor DPI aware (v2): a form
// designed at 96 DPI is rescaled to its monitor when its window is made, and again when it moves to a
// monitor of another DPI.
//
// Each class has a header of its own; this one gathers them for those who use the whole library.

#include "platform/win32/Application.h"
#include "platform/win32/Form.h"
#include "platform/win32/HintWindow.h"
#include "platform/win32/Screen.h"
#include "platform/win32/TitleBar.h"
