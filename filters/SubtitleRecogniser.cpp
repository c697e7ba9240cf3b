/*
 * Drives Tesseract to read subtitle text from cleaned grey images and tidies what it returns. Open
 * must succeed before Read: it starts the engine for the track's language, falls back to English
 * with a warning, and sets single-block page segmentation. Read hands the engine one image at a
 * time and clears the engine's state afterwards.
 */
#include "filters/SubtitleRecogniser.h"

#include <tesseract/baseapi.h>

#include "dvd/Language.h"

namespace {

// Cleaned text lines are about 40 pixels high at twice the disc's size; a resolution that
// makes that a usual print size keeps Tesseract from rescaling.
constexpr int kResolution = 300;

// Splits the engine's text at newlines, trims spaces and tabs from each line, drops blank lines
// and turns bars into I; the lines ' Hel|o', a blank one and ' x' become 'HelIo' and 'x' joined by
// one newline, and a null text gives an empty string.
std::string Tidy(const char* text)
{
    std::string out;
    std::string line;
    auto flush = [&] {
        const size_t first = line.find_first_not_of(" \t");
        if (first != std::string::npos) {
            const size_t last = line.find_last_not_of(" \t");
            if (!out.empty())
                out += '\n';
            out += line.substr(first, last - first + 1);
        }
        line.clear();
    };
    for (const char* p = text; p && *p; ++p) {
        if (*p == '\n')
            flush();
        else
            line += *p == '|' ? 'I' : *p;  // a plain capital I read as a bar: subtitles hold no bars
    }
    flush();
    return out;
}

}  // namespace

std::string RecognitionLanguage(const std::string& alpha2)
{
    return LanguageTerminologyFromAlpha2(alpha2);
}

SubtitleRecogniser::SubtitleRecogniser() = default;

SubtitleRecogniser::~SubtitleRecogniser()
{
    if (m_api)
        m_api->End();
}

bool SubtitleRecogniser::Open(const std::string& alpha2, std::string* warning, std::string* error)
{
    // Each attempt starts a fresh engine; after a failed Init the old one is ended and replaced
    // before English is tried.
    m_api = std::make_unique<tesseract::TessBaseAPI>();
    // Tesseract would otherwise tell its doubts on stderr.
    m_api->SetVariable("debug_file", "/dev/null");
    const std::string wanted = RecognitionLanguage(alpha2);
    // Init returns 0 on success, and an empty language goes straight to English.
    if (!wanted.empty() && m_api->Init(nullptr, wanted.c_str(), tesseract::OEM_LSTM_ONLY) == 0) {
        m_language = wanted;
    } else {
        m_api->End();
        m_api = std::make_unique<tesseract::TessBaseAPI>();
        m_api->SetVariable("debug_file", "/dev/null");
        if (m_api->Init(nullptr, "eng", tesseract::OEM_LSTM_ONLY) != 0) {
            m_api.reset();
            if (error)
                *error = "the text recogniser has no data for English (install tesseract-ocr-eng)";
            return false;
        }
        m_language = "eng";
        if (warning) {
            // The warning names the language where its name is known and falls back to the
            // two-letter code otherwise.
            const std::string name = LanguageNameFromAlpha2(alpha2);
            *warning = alpha2.empty() ? "the subtitles do not say their language; they are read as English"
                                      : "no text recognition for " + (name.empty() ? alpha2 : name) +
                                            " (install tesseract-ocr-" + (wanted.empty() ? alpha2 : wanted) +
                                            "); the subtitles are read as English";
        }
    }
    // Single-block mode reads the whole image as one block of text, which fits a subtitle's one or
    // two lines.
    m_api->SetPageSegMode(tesseract::PSM_SINGLE_BLOCK);
    return true;
}

std::string SubtitleRecogniser::Read(const GreyImage& image)
{
    if (!m_api || image.width <= 0 || image.height <= 0 ||
        image.pixels.size() != size_t(image.width) * size_t(image.height))
        return {};
    // The image has one byte per pixel, with rows width bytes apart, as in GreyImage.
    m_api->SetImage(image.pixels.data(), image.width, image.height, 1, image.width);
    m_api->SetSourceResolution(kResolution);
    char* text = m_api->GetUTF8Text();
    std::string out = Tidy(text);
    // GetUTF8Text hands over a new[] array that the caller frees; Clear then drops the image and
    // results before the next call.
    delete[] text;
    m_api->Clear();
    return out;
}
