// Hardware video encoders (VAAPI: h264_vaapi, hevc_vaapi). A profile that names one is offered
// only when the machine has a render node on which an encode of a test picture succeeds, and
// the output encoder feeds it pictures uploaded into the device's surfaces.
// Threads: any thread; WorkingHardwareEncoders runs the probe once per process (a second
// caller waits for the first).
#pragma once

#include <string>
#include <vector>

struct AVCodecContext;
struct AVFrame;

// True for an encoder that takes its pictures in device surfaces (VAAPI), by FFmpeg's name.
bool IsHardwareEncoder(const std::string& name);

// The first render node ("renderD128") in `folder` as a path; empty when there is none.
std::string FirstRenderNode(const std::string& folder);

// The hardware encoders that encode a test picture on the first render node in `folder`, in
// the order h264_vaapi, hevc_vaapi. Without a render node it returns at once, touching no
// library; a failing device or encoder is left out silently.
std::vector<std::string> ProbeHardwareEncoders(const std::string& folder);

// ProbeHardwareEncoders("/dev/dri"), computed on the first call and kept for the process.
const std::vector<std::string>& WorkingHardwareEncoders();

// For a hardware encoder's context (width, height set): opens the device at `renderNode`,
// gives the context a pool of NV12 surfaces and the VAAPI pixel format. 0 or a negative
// AVERROR.
int AttachHardwareFrames(AVCodecContext* codec, const std::string& renderNode);

// Copies an NV12 picture into a fresh surface of the context's pool (`surface` is unreferenced
// first). 0 or a negative AVERROR.
int UploadPicture(AVCodecContext* codec, const AVFrame* picture, AVFrame* surface);
