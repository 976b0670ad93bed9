/*
 * Hands out one recorder, made on first call and shared by every caller.
 */
#include "standins/host/MacroRecorder.h"

MacroRecorder* GetMacroRecorder() {
    static MacroRecorder recorder;
    return &recorder;
}
