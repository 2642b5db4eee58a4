// RecordingHost: a host that registers all eleven output routines with an instance and keeps
// every call as one line of text ("kind 2", "field NAME w=8 k=12 s=0 f=0 p=0 c=1",
// "int 5", "break 5 1234"), answering breaks from a script. Hosts may live on several
// threads; each one is used by one thread at a time.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "filter.h"

namespace rbtest {

// What a cell of a field holds, by the field description the filter sent for it.
enum class CellKind { Integer, Real, Double, Date, Time, Currency, Text, Unknown };
CellKind CellKindOf(const FieldDescRecord &field);

class RecordingHost {
public:
    // The log's size limit: past it the host stops recording and answers every break with 1,
    // so that a runaway stream ends; far past it the process stops with a message.
    static constexpr size_t kDefaultEventLimit = 1000000;

    RecordingHost();
    ~RecordingHost();
    RecordingHost(const RecordingHost &) = delete;
    RecordingHost &operator=(const RecordingHost &) = delete;

    // Sets the user words (pointing at this host) and registers the eleven routines. Call it
    // after VwLocalUp, which resets the instance's routines.
    void Attach(VwInstance *instance);
    // Registers only the routine with this ID (and sets the user words).
    void AttachOne(VwInstance *instance, int16_t id);
    // The address of this host's routine for an ID (nullptr for an ID it does not serve).
    static VwRoutine RoutineFor(int16_t id);

    const std::vector<std::string> &Events() const { return events_; }
    // Events whose text begins with `prefix`, and how many there are.
    std::vector<std::string> EventsStartingWith(const std::string &prefix) const;
    size_t Count(const std::string &prefix) const;
    // Forgets the events, the field descriptions and the place in the record; the break
    // script, the callbacks and the counts of mismatched user words stay.
    void Clear();

    // Answers for the next breaks, in order; once used up, breaks answer 0.
    void AnswerBreaks(std::vector<int32_t> answers);
    // Called at every break; its result is the answer (it takes precedence over the script).
    void OnBreak(std::function<int32_t(uint32_t code, uint32_t value)> callback);
    void OnAbort(std::function<void(uint32_t code)> callback);
    // While on, breaks 2 and 3 answer 1 whatever the script says.
    void StopAtSectionEnd(bool stop) { stopAtSectionEnd_ = stop; }
    bool StopsAtSectionEnd() const { return stopAtSectionEnd_; }
    void SetEventLimit(size_t limit) { eventLimit_ = limit; }
    bool Overflowed() const { return overflowed_; }

    // The field descriptions of the current section, as sent.
    const std::vector<FieldDescRecord> &Fields() const { return fields_; }
    // Code of the last break, 0 before the first.
    uint32_t LastBreakCode() const { return lastBreakCode_; }
    // Calls whose user words were not the ones Attach set: this host's first word with a
    // wrong second one, or words naming no host (charged to the host made last).
    int UserWordMismatches() const { return mismatches_; }

private:
    struct Routines;

    static RecordingHost &Resolve(VwUserWord u1, VwUserWord u2);
    void Record(std::string event);
    int32_t AnswerBreak(uint32_t code, uint32_t value);
    void StartFields();
    std::string DescribeCell(const void *value);

    std::vector<std::string> events_;
    std::vector<FieldDescRecord> fields_;
    size_t cellIndex_ = 0;
    std::deque<int32_t> breakAnswers_;
    std::function<int32_t(uint32_t, uint32_t)> onBreak_;
    std::function<void(uint32_t)> onAbort_;
    bool stopAtSectionEnd_ = false;
    size_t eventLimit_ = kDefaultEventLimit;
    bool overflowed_ = false;
    uint64_t callsAfterOverflow_ = 0;
    uint32_t lastBreakCode_ = 0;
    int mismatches_ = 0;
};

}  // namespace rbtest
