// Output file names: a name template filled from a title's facts, made safe for any file
// system the output folder may be on, and kept from replacing a file that is there (or that
// another job of the queue will write) by " (2)", " (3)", ...
//
// Values and pure functions, except FreeOutputPath, which looks at the folder. Any thread.
#pragma once

#include <set>
#include <string>
#include <vector>

// What the tokens of a template stand for.
struct NameFields {
    std::string disc;     // {disc}: the volume label, or the folder or image name
    std::string title;    // {title}: "Title_01" ("Chapter_01_02" for a chapter)
    int n = 1;            // {n}: the job's number among those added together, "01"
    std::string lang;     // {lang}: the first audio track's language code, "und" without one
    std::string profile;  // {profile}: the profile's name
    std::string date;     // {date}: "2026-12-13"
};

// Today's date as {date} gives it (local time).
std::string TodayText();

// The template with its tokens replaced (unknown tokens stay as written), made safe as a file
// name (SafeFileName), without extension. An empty result is "{title}"'s.
std::string ExpandNameTemplate(const std::string& nameTemplate, const NameFields& fields);

// `text` as one file name every common file system takes: control characters and
// / \ : * ? " < > | become '_', leading dots and spaces and trailing dots and spaces go, and the
// name is cut to 200 bytes (on a character boundary), so that an extension, " (NN)" and a
// temporary prefix still fit in 255. "_" when nothing is left.
std::string SafeFileName(const std::string& text);

// `folder`/`name``extension`, or, when that exists or is in `claimed` (paths other jobs will
// write), the first free `name (2)``extension`, `name (3)``extension`, ...
std::string FreeOutputPath(const std::string& folder, const std::string& name, const std::string& extension,
                           const std::set<std::string>& claimed = {});

// The name a file is written under until it is complete, in the same folder (so that the
// rename is atomic) and with the same extension (the container is chosen by it):
// "/out/.Title_01.part.mp4" for "/out/Title_01.mp4".
std::string PartialOutputPath(const std::string& finalPath);

// Renames the complete `partial` file to `finalPath`, never over a file that is there unless
// `replace`; when one is there, the first free " (N)" name is taken. The path written to, or
// "" with `error` set.
std::string CommitOutput(const std::string& partial, const std::string& finalPath, bool replace, std::string* error);
// The SubRip files written beside `partial` (".Title_01.part.en.srt") follow it to the name
// it was committed under (`written`: "Title_01.en.srt"), over a file of that name only when
// `replace`. The names of those that could not follow.
std::vector<std::string> CommitSideFiles(const std::string& partial, const std::string& written, bool replace);
