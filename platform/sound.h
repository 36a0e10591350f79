#pragma once
// Blocking WAV playback for the guidance sounds: the call returns only when the
// sound has ended, so a sound also acts as a short pause in a capture sequence.
// A machine without a sound device plays nothing and returns at once, without
// an error. Tests install a player that records the request.
#include <QString>
#include <functional>

namespace zq {

// Plays the WAV file at `path` to its end. False only when the file is missing
// or not a WAV file the player understands; callers ignore it, as nothing is
// reported to the operator for a sound.
bool playWaveSync(const QString &path);

// The length of a PCM WAV file in milliseconds; -1 when it is not one.
int waveDurationMs(const QString &path);

using SoundPlayer = std::function<bool(const QString &path)>;
// An empty player restores the real one.
void setSoundPlayer(SoundPlayer player);

} // namespace zq
