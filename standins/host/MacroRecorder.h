#pragma once
// The host's macro recorder, as far as creation tools drive it: it can be switched off and on
// (counted), and a creation in progress is either emitted as a finished command or dropped.
class MacroRecorder {
public:
    int Enabled() const { return disabled_ == 0; }
    void Disable() { ++disabled_; }
    void Enable() {
        if (disabled_ > 0)
            --disabled_;
    }
    void EmitConstruction() { ++emitted_; }
    void CancelConstruction() { ++cancelled_; }

    int Emitted() const { return emitted_; }
    int Cancelled() const { return cancelled_; }
    void Reset() { *this = MacroRecorder(); }

private:
    int disabled_ = 0;
    int emitted_ = 0;
    int cancelled_ = 0;
};

MacroRecorder* GetMacroRecorder();
