// SubtitleRecogniser: reads the letters of a cleaned subtitle picture (SubpictureCleaning.h)
// with Tesseract, in the track's language where its data is installed (English otherwise).
//
// Threads: one recogniser belongs to one thread; several may run at once, each with its own.
#pragma once

#include <memory>
#include <string>

#include "filters/SubpictureCleaning.h"

namespace tesseract {
class TessBaseAPI;
}

// Tesseract's name for the language of two-letter code `alpha2` ("fr" -> "fra"), "" when the
// code is not a language.
std::string RecognitionLanguage(const std::string& alpha2);

class SubtitleRecogniser {
public:
    SubtitleRecogniser();
    ~SubtitleRecogniser();
    SubtitleRecogniser(const SubtitleRecogniser&) = delete;
    SubtitleRecogniser& operator=(const SubtitleRecogniser&) = delete;

    // Starts Tesseract for the language of two-letter code `alpha2` ("" when the disc does not
    // say). A language without data falls back to English and `warning` says so. False when
    // not even English can be read (its data is missing); `error` says why.
    bool Open(const std::string& alpha2, std::string* warning, std::string* error);
    // The language read ("eng", "fra"), after Open.
    const std::string& Language() const { return m_language; }
    // The text of `image`: its lines joined by "\n", without blank lines or spaces at the ends;
    // "" when nothing could be read.
    std::string Read(const GreyImage& image);

private:
    std::unique_ptr<tesseract::TessBaseAPI> m_api;
    std::string m_language;
};
