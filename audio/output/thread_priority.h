#pragma once

namespace audio {

// Real-time priorities of the output's threads: low among real-time ones,
// above every ordinary thread. The device's callback, which has only a
// device period to answer in, goes before the render thread, which has the
// queue's time.
constexpr int kDeviceThreadPriority = 6;
constexpr int kRenderThreadPriority = 5;

// Asks for real-time scheduling at `priority` for the calling thread, or
// failing that a higher priority among ordinary threads (a lower nice
// value). Fails quietly where the system allows neither: the thread then
// runs as it was.
void RaiseCurrentThreadPriority(int priority);
// The same for every thread of this process with the given name (as the
// system shows it, at most 15 characters). For threads a library starts
// and does not raise itself.
void RaiseThreadsNamed(const char* name, int priority);

}  // namespace audio
