#pragma once
// Broadcast notifications of the host: functions registered for a notification code are called
// with their own parameter when the host broadcasts that code.
constexpr int NOTIFY_UNITS_CHANGE = 1;

typedef void (*NOTIFYPROC)(void* param, int code);

// Registers proc with param for code; a second registration of the same triple is ignored.
void RegisterNotification(NOTIFYPROC proc, void* param, int code);
void UnRegisterNotification(NOTIFYPROC proc, void* param, int code);
// Calls every function registered for code (those registered at the time of the call, each
// only while it is still registered).
void BroadcastNotification(int code);
