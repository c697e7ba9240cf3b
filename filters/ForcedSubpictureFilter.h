// CForcedSubpictureFilter: passes on only the forced subpictures of a DVD subpicture stream
// (the units whose display command forces them on, as a dubbed film's signs and foreign
// dialogue are authored), so that burning in shows them alone. It sits between the
// splitter's subpicture output and the video decoder's subpicture input; each forced unit
// leaves as one sample carrying the unit's time.
//
// Threads: as every transform filter: connection on the control thread; Receive, EndOfStream
// and the flushes on the upstream's streaming thread, under the receive lock, which also
// guards the unit assembler.
#pragma once

#include "filters/SubpictureUnits.h"
#include "graph/TransformFilter.h"

constexpr Guid CLSID_ForcedSubpictureFilter = MakeGuid(0x2E7D4A19, 0x8C3B, 0x4F06, 0xB1D2, 0x5A9E6C0F7D83ull);

class CForcedSubpictureFilter : public CTransformFilter {
public:
    // The largest subpicture unit (its size field is 16 bits).
    static constexpr int32_t kBufferBytes = 65536;

    CForcedSubpictureFilter();

    HRESULT CheckInputType(const CMediaType& in) override;
    HRESULT CheckTransform(const CMediaType& in, const CMediaType& out) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, AllocatorProperties* request) override;
    HRESULT GetMediaType(int position, CMediaType* type) override;
    HRESULT Transform(IMediaSample* in, IMediaSample* out) override;

    HRESULT Receive(IMediaSample* sample) override;
    HRESULT EndFlush() override;
    HRESULT StartStreaming() override;

private:
    SubpictureUnitAssembler m_assembler;  // guarded by m_receiveLock
};
