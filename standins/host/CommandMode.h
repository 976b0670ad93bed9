#pragma once
// Command modes and the mouse procedures behind them. A command mode is what the host's mouse
// does in the viewports (select, move, create ...); the host keeps a stack of them, the top one
// active. Creation by mouse goes through a CreateMouseCallBack that places a new object.
#include "standins/host/Matrix3.h"
#include "standins/host/WinTypes.h"

class ViewExp;

// Mouse messages.
constexpr int MOUSE_ABORT = 0;
constexpr int MOUSE_POINT = 1;
constexpr int MOUSE_MOVE = 2;
constexpr int MOUSE_DBLCLICK = 3;
constexpr int MOUSE_INIT = 4;
constexpr int MOUSE_UNINIT = 5;
constexpr int MOUSE_FREEMOVE = 6;
constexpr int MOUSE_KEYBOARD = 7;
constexpr int MOUSE_PROPCLICK = 8;

// Command-mode classes.
constexpr int SELECT_COMMAND = 1;
constexpr int MOVE_COMMAND = 2;
constexpr int VIEWPORT_COMMAND = 5;
constexpr int CREATE_COMMAND = 9;

class MouseCallBack {
public:
    virtual ~MouseCallBack() = default;
    // One mouse event: message, index of the point in the gesture, key flags, mouse position.
    virtual int proc(HWND hwnd, int msg, int point, int flags, IPoint2 m) = 0;
};

class ChangeForegroundCallback {
public:
    virtual ~ChangeForegroundCallback() = default;
};

// The host's standard foreground change for the selected objects: a constant, not an object.
#define CHANGE_FG_SELECTED ((ChangeForegroundCallback*)1)
#define CHANGE_FG_ANIMATED ((ChangeForegroundCallback*)2)

class CommandMode {
public:
    virtual ~CommandMode() = default;
    virtual int Class() = 0;
    virtual int ID() { return 0; }
    // The mouse procedure and, through numPoints, the most points a gesture takes.
    virtual MouseCallBack* MouseProc(int* numPoints) = 0;
    virtual ChangeForegroundCallback* ChangeFGProc() = 0;
    // Whether the host changes the foreground (with ChangeFGProc) when the mode starts.
    virtual BOOL ChangeFG(CommandMode* oldMode) = 0;
    virtual int SuperClassID() { return 0; }
    virtual void EnterMode() = 0;
    virtual void ExitMode() = 0;
};

// Answers of a creation mouse procedure.
constexpr int CREATE_CONTINUE = 1;
constexpr int CREATE_STOP = 0;
constexpr int CREATE_ABORT = -1;

class CreateMouseCallBack {
public:
    virtual ~CreateMouseCallBack() = default;
    // One mouse event of a creation; mat is the new node's transform, which the procedure
    // may change. Answers CREATE_CONTINUE, CREATE_STOP or CREATE_ABORT.
    virtual int proc(ViewExp* vpt, int msg, int point, int flags, IPoint2 m, Matrix3& mat) = 0;
};
