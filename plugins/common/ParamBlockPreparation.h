#pragma once
// Parameter-block descriptors that are handed to the renderer library's initPBlockDesc once,
// before the first block of their class is made. Every code path that is about to make a
// block (the object's constructor or Create, Clone, the creation mode's entry) calls
// prepare() first.
class ParamBlockDesc2;

class PreparedParamBlockDesc {
public:
    explicit PreparedParamBlockDesc(ParamBlockDesc2& desc) : desc_(desc) {}

    // initPBlockDesc with the descriptor unless it has been handed over already.
    void prepare();
    bool prepared() const { return prepared_ != 0; }
    ParamBlockDesc2& desc() { return desc_; }

private:
    ParamBlockDesc2& desc_;
    int prepared_ = 0;
};
