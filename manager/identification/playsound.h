#pragma once
// The guidance sounds of the fingerprint dialogs: WAV files below the program
// folder (".\wav\1.wav", "2.wav", "5.wav", "6.wav", "11.wav"), played
// synchronously: the call returns when the sound has ended.
#include <QString>

// Plays the file whose path is the program folder, a separator and `fileName`
// (written with backslashes, ".\wav\1.wav"; backslashes are separators here).
// `flags` is 0 for every caller (synchronous). Reports nothing: a missing or
// unplayable file, or a machine without a sound device, just plays nothing.
void PlayWaveFile(const QString &fileName, qint32 flags = 0);

// The file PlayWaveFile plays for `fileName`.
QString waveFilePath(const QString &fileName);
