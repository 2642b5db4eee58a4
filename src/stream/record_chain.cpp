// The two walks over record headers: the first-record search of a section start, and the
// step from one live record to the next inside the record loop.
#include "stream/record_chain.h"

#include "host/output.h"
#include "io/reader.h"

namespace rbfilter {

namespace {

// Brent's cycle detection in O(1) memory over a run of dead slots: the header positions of
// the run, fed one by one.
struct ChainCycleCheck {
    uint32_t tortoise;
    uint32_t power;
    uint32_t steps;
    uint32_t started;
};

void StartCycleCheck(ChainCycleCheck &check, uint32_t first) {
    check = ChainCycleCheck{first, 1, 0, 1};
}

// Feeds the next header position of a walk; true when the walk came back to one it passed.
// The header at a position always reads the same, so such a walk would go round for ever.
bool Revisits(ChainCycleCheck &check, uint32_t position) {
    if (check.started == 0) {
        StartCycleCheck(check, position);
        return false;
    }
    if (position == check.tortoise) return true;
    if (++check.steps == check.power) {
        check.tortoise = position;
        if (check.power < 0x80000000u) check.power *= 2;
        check.steps = 0;
    }
    return false;
}

// Reports the damage (unless it was reported when the link was read) and ends the table.
void EndDamagedChain(VwInstance &instance, bool report) {
    if (report) ReportDamage(instance);
    instance.stream.chainEnded = 1;
}

uint32_t EvenPosition(int32_t link) { return static_cast<uint32_t>(link) & ~uint32_t{1}; }

// The 16-bit length of a header from its low and high fetch; -1 past the end is negative.
int16_t HeaderLength(uint16_t low, uint16_t high) {
    return static_cast<int16_t>(static_cast<int16_t>(high) * 256 + low);
}

// Reads a link the way the record loop does: the sign is tested after each added byte, and
// damage is reported at the first byte that makes the link negative. True when it was.
bool ReadLinkReportingDamage(VwInstance &instance, int32_t &link) {
    VwReader *reader = instance.stream.dataReader;
    uint32_t value = 0;
    bool negative = false;
    for (int k = 0; k < 4; ++k) {
        const auto fetched = static_cast<int16_t>(ReaderGetByte(reader));
        value += static_cast<uint32_t>(static_cast<int32_t>(fetched)) << (8 * k);
        if (!negative && static_cast<int32_t>(value) < 0) {
            negative = true;
            ReportDamage(instance);
        }
    }
    link = static_cast<int32_t>(value);
    return negative;
}

// Reads a whole header for the record loop's walk: the link into nextRecordPos (noting in
// linkReported whether it was found negative and reported) and the length it answers. A
// header inside the buffer is taken in one step; its bytes are all real, so only the link's
// fourth byte can make it negative and the one report comes after the same fetches.
int16_t ReadHeaderReportingDamage(VwInstance &instance) {
    VwStreamData &stream = instance.stream;
    VwReader *reader = stream.dataReader;
    if (ReaderHasBytes(reader, kRecordHeaderSize)) {
        const uint8_t *bytes = ReaderTakeBuffered(reader, kRecordHeaderSize);
        const auto link = static_cast<int32_t>(uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 |
                                               uint32_t{bytes[2]} << 16 | uint32_t{bytes[3]} << 24);
        if (link < 0) ReportDamage(instance);
        stream.linkReported = static_cast<uint8_t>(link < 0);
        stream.save.nextRecordPos = link;
        return static_cast<int16_t>(bytes[8] | bytes[9] << 8);
    }
    int32_t link = 0;
    stream.linkReported = static_cast<uint8_t>(ReadLinkReportingDamage(instance, link));
    stream.save.nextRecordPos = link;
    ReaderSkipBytes(reader, 4);
    const uint16_t low = ReaderGetByte(reader);
    return HeaderLength(low, ReaderGetByte(reader));
}

// True when the header at `header` holds a record the walk delivered; its record position
// lies 10 bytes on.
bool LeadsToDelivered(VwInstance &instance, uint32_t header) {
    return WasDelivered(*instance.delivered, header + kRecordHeaderSize);
}

// Takes the live header just read: its record comes next, unless this walk delivered it. A
// header read while refills failed is read short of its real end (a failed refill does not
// move the position), so its record position can land inside a record delivered before.
void TakeLiveRecord(VwInstance &instance) {
    VwStreamData &stream = instance.stream;
    stream.save.recordPos = ReaderTell(stream.dataReader);
    if (WasDelivered(*instance.delivered, stream.save.recordPos))
        EndDamagedChain(instance, !stream.linkReported);
}

}  // namespace

void ReportDamage(VwInstance &instance) { SoAbort(instance.output, SO_ABORT_DAMAGED_CHAIN); }

void StartWalk(VwInstance &instance) {
    instance.stream.chainEnded = 0;
    instance.stream.linkReported = 0;
    if (instance.delivered != nullptr) ClearDelivered(*instance.delivered);
}

void FindFirstLiveRecord(VwInstance &instance) {
    VwStreamData &stream = instance.stream;
    VwReader *reader = stream.dataReader;
    stream.linkReported = 0;
    // A table without records loses nothing to a chain that leads nowhere: its first-record
    // position often points at no record at all, so damage found there is not reported.
    const bool report = stream.section.recordCount != 0;
    ChainCycleCheck deadSlots{};
    for (;;) {
        const uint32_t header = EvenPosition(stream.save.nextRecordPos);
        if (Revisits(deadSlots, header)) return EndDamagedChain(instance, report);
        ReaderSeek(reader, header);
        stream.save.nextRecordPos = static_cast<int32_t>(ReaderGetAddedUp32(reader));
        ReaderSkipBytes(reader, 4);
        const uint16_t low = ReaderGetByte(reader);
        if (low == kReaderEnd) return EndDamagedChain(instance, report);
        const int16_t length = HeaderLength(low, ReaderGetByte(reader));
        if (length >= 1) return;
    }
}

void AdvanceToNextLiveRecord(VwInstance &instance) {
    VwStreamData &stream = instance.stream;
    VwReader *reader = stream.dataReader;
    // The cycle check watches the dead slots only, from the first one met: a live record
    // the walk reaches again is caught by the delivered set, before it is read.
    ChainCycleCheck deadSlots{};
    for (;;) {
        if (stream.save.nextRecordPos < 0) return EndDamagedChain(instance, !stream.linkReported);
        const uint32_t header = EvenPosition(stream.save.nextRecordPos);
        if (LeadsToDelivered(instance, header)) return EndDamagedChain(instance, true);
        if (deadSlots.started != 0 && Revisits(deadSlots, header))
            return EndDamagedChain(instance, true);
        ReaderSeek(reader, header);
        const int16_t length = ReadHeaderReportingDamage(instance);
        if (length >= 1) return TakeLiveRecord(instance);
        if (deadSlots.started == 0) StartCycleCheck(deadSlots, header);
    }
}

}  // namespace rbfilter
