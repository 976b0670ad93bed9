// Walking a map's samples in store order: enumeration, merge and merge from a file.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "common/ProgressCallback.h"
#include "irradiance/DefaultIrradianceMap.h"

namespace {

// Appends each visited sample to the target, at most `limit` of them: a map merged into
// itself must not visit the copies it adds.
class MergeAdder : public IrradianceSampleCallback {
public:
    MergeAdder(IrradianceMap& target, ProgressCallback* progress, int limit)
        : target_(target), progress_(progress), limit_(limit) {}

    int visit(IrradianceSample* sample) override {
        target_.addSample(sample);
        ++count_;
        if (progress_)
            progress_->setProgress(count_);
        return count_ < limit_ ? 1 : 0;
    }

private:
    IrradianceMap& target_;
    ProgressCallback* progress_;
    int limit_;
    int count_ = 0;
};

// Progress is shown in hundredths of a percent of the total: values between two such steps
// change nothing that a user can see.
const int64_t kProgressSteps = 10000;

// Reports the copy of samples (from, to] of total: setProgress for every count at which the
// shown hundredth changes, as a call for each sample would, then for `to` itself. A console
// prints exactly the lines it would print for one call a sample.
void reportSpan(ProgressCallback& progress, int64_t total, int64_t from, int64_t to) {
    int64_t reported = from;
    if (total > 0) {
        int64_t shown = from * kProgressSteps / total;
        for (;;) {
            // The first count whose hundredth is the next one.
            const int64_t step = ((shown + 1) * total + kProgressSteps - 1) / kProgressSteps;
            if (step > to)
                break;
            progress.setProgress(static_cast<int>(step));
            reported = step;
            shown = step * kProgressSteps / total;
        }
    }
    if (reported != to)
        progress.setProgress(static_cast<int>(to));
}

// Whole blocks of the first `limit` samples of source, one lock hold for each part that fits
// a block of the target, with progress reported per part when given.
void copySamples(DefaultIrradianceMap& target, DefaultIrradianceMap& source, int limit,
                 ProgressCallback* progress) {
    auto& to = target.samples();
    int left = limit;
    int copied = 0;
    for (auto* b = source.samples().firstBlock(); b && left > 0; b = b->nextBlock()) {
        const IrradianceSample* from = b->items();
        int inBlock = std::min(b->used, left);
        while (inBlock > 0) {
            if (target.multiThreaded())
                target.lock().lockExclusive(0);
            to.lock();
            int room = 0;
            IrradianceSample* dst;
            try {
                dst = to.freeRoom(&room);
            } catch (...) {
                to.unlock();
                if (target.multiThreaded())
                    target.lock().unlockExclusive(0);
                throw;
            }
            const int n = std::min(room, inBlock);
            std::memcpy(dst, from, static_cast<size_t>(n) * sizeof(IrradianceSample));
            to.commit(n);
            to.unlock();
            if (target.multiThreaded())
                target.lock().unlockExclusive(0);
            if (progress)
                reportSpan(*progress, limit, copied, copied + n);
            copied += n;
            from += n;
            inBlock -= n;
            left -= n;
        }
    }
}

} // namespace

int DefaultIrradianceMap::enumerate(int first, IrradianceSampleCallback* callback) {
    if (!callback)
        return samples_.count() - first;
    int calls = 0;
    auto cursor = samples_.cursorAt(first < 0 ? 0 : first);
    // The block's used count is read afresh at every step, so samples that a callback adds
    // are visited too; merge bounds itself.
    for (auto* b = cursor.block; b; b = b->nextBlock()) {
        for (int i = b == cursor.block ? cursor.index : 0; i < b->used; ++i) {
            ++calls;
            if (!callback->visit(b->items() + i))
                return calls;
        }
    }
    return calls;
}

int DefaultIrradianceMap::merge(IrradianceMap* other, ProgressCallback* progress) {
    if (!other)
        return 0;
    // Counted before anything is added: merging a map into itself copies each sample once.
    const int total = other->enumerate(0, nullptr);
    if (progress) {
        progress->setTotal(total);
        progress->setProgress(0);
        progress->begin();
    }
    setFailureReason("");
    auto* source = dynamic_cast<DefaultIrradianceMap*>(other);
    int result = kIrradianceNoError;
    if (total > 0) {
        try {
            if (source) {
                copySamples(*this, *source, total, progress);
            } else {
                MergeAdder adder(*this, progress, total);
                other->enumerate(0, &adder);
            }
        } catch (const std::bad_alloc& failure) {
            setFailureReason(outOfMemoryReason(failure, samples_.count()));
            result = kIrradianceOutOfMemory;
        }
    }
    if (progress)
        progress->end();
    return result;
}

void DefaultIrradianceMap::takeSamples(DefaultIrradianceMap& other, ProgressCallback* progress) {
    const int total = other.samples_.count();
    if (progress) {
        progress->setTotal(total);
        progress->setProgress(0);
        progress->begin();
    }
    // The block list of the source in the order it is handed over, for the progress. Without
    // memory for it the blocks still change hands, reported as one part.
    std::vector<int> parts;
    try {
        for (auto* b = other.samples_.firstBlock(); b; b = b->nextBlock()) {
            if (b->used > 0)
                parts.push_back(b->used);
        }
    } catch (const std::bad_alloc&) {
        parts.clear();
        if (total > 0)
            parts.push_back(total);
    }
    if (multiThreaded_)
        lock_.lockExclusive(0);
    samples_.lock();
    samples_.takeBlocks(other.samples_);
    samples_.unlock();
    if (multiThreaded_)
        lock_.unlockExclusive(0);
    // Streams over the source would otherwise walk on into this map's blocks.
    other.resetReadStreams();
    if (progress) {
        int done = 0;
        for (int n : parts) {
            reportSpan(*progress, total, done, done + n);
            done += n;
        }
        progress->end();
    }
}

int DefaultIrradianceMap::mergeFile(const char* fileName, float timeOffset) {
    DefaultIrradianceMap temporary;
    const int result = temporary.load(fileName, 0, timeOffset);
    setFailureReason(temporary.failureReason());
    if (result != kIrradianceNoError)
        return result;
    return merge(&temporary, nullptr);
}

namespace QUtils {

int mergeAndClear(IrradianceMap* target, IrradianceMap* source, ProgressCallback* progress) {
    auto* to = dynamic_cast<DefaultIrradianceMap*>(target);
    auto* from = dynamic_cast<DefaultIrradianceMap*>(source);
    if (!to || !from || to == from || !target || !source) {
        const int result = target ? target->merge(source, progress) : kIrradianceNoError;
        if (source)
            source->clear();
        return result;
    }
    to->setFailureReason("");
    to->takeSamples(*from, progress);
    from->clear();
    return kIrradianceNoError;
}

} // namespace QUtils
