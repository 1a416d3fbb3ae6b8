#include "radio/catalogue.h"

#include <fstream>
#include <iterator>
#include <optional>
#include <string_view>

#include "build_info.h"
#include "support/text.h"
#include "support/text_edges.h"

namespace tolvaro {

StationTables StationTable;

namespace {

constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isLineEnd(char c) { return c == '\r' || c == '\n'; }

// Comma-separated fields of a station list, read one after the other regardless of lines.
class FieldReader {
public:
    explicit FieldReader(std::string_view text) : text_(text) {}

    // Skips blanks and empty lines before a record; false when nothing is left, so that blank
    // lines at the end of a file do not start a record that would wipe a station.
    bool moreRecords() {
        while (pos_ < text_.size() && (isBlank(text_[pos_]) || isLineEnd(text_[pos_]))) {
            ++pos_;
        }
        return pos_ < text_.size();
    }

    // The next field; nothing when the text has ended (a comma at the very end still promises
    // one more, empty, field).
    std::optional<std::string> next() {
        skipBlanks();
        if (pos_ == text_.size() && !afterComma_) {
            return std::nullopt;
        }
        std::string field;
        if (pos_ < text_.size() && text_[pos_] == '"') {
            ++pos_;
            field = quoted();
            // Whatever follows the closing quote up to the field's end is not part of it.
            while (pos_ < text_.size() && text_[pos_] != ',' && !isLineEnd(text_[pos_])) {
                ++pos_;
            }
        } else {
            const std::size_t start = pos_;
            while (pos_ < text_.size() && text_[pos_] != ',' && !isLineEnd(text_[pos_])) {
                ++pos_;
            }
            std::string_view value = text_.substr(start, pos_ - start);
            while (!value.empty() && isBlank(value.back())) {
                value.remove_suffix(1);
            }
            field = value;
        }
        endField();
        return field;
    }

private:
    void skipBlanks() {
        while (pos_ < text_.size() && isBlank(text_[pos_])) {
            ++pos_;
        }
    }

    // After the opening quote: up to the closing one, a doubled quote standing for one. A line
    // end also closes it, so that one stray quote cannot swallow the rest of the list.
    std::string quoted() {
        std::string value;
        while (pos_ < text_.size() && !isLineEnd(text_[pos_])) {
            const char c = text_[pos_++];
            if (c != '"') {
                value += c;
            } else if (pos_ < text_.size() && text_[pos_] == '"') {
                value += '"';
                ++pos_;
            } else {
                break;
            }
        }
        return value;
    }

    // Consumes what ended the field: a comma, or a line end (CR LF, CR or LF).
    void endField() {
        afterComma_ = pos_ < text_.size() && text_[pos_] == ',';
        if (afterComma_) {
            ++pos_;
        } else if (pos_ < text_.size()) {
            if (text_[pos_] == '\r' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '\n') {
                ++pos_;
            }
            ++pos_;
        }
    }

    std::string_view text_;
    std::size_t pos_ = 0;
    bool afterComma_ = false;
};

constexpr std::array<std::string Station::*, 6> kFieldOrder = {
    &Station::Name,      &Station::Site,     &Station::PictureUrl,
    &Station::StreamUrl, &Station::Contact1, &Station::Contact2,
};

bool validKind(int kind) { return kind >= 0 && kind < kStationKindCount; }

}  // namespace

std::string CleanStationText(const std::string& text) {
    return std::string(detail::TrimBlanks(detail::BeforeZero(text)));
}

void SetBuiltInStations() {
    std::string site = build::kSite;
    while (!site.empty() && site.back() == '/') {
        site.pop_back();
    }
    StationTable[kRadioKind][0] = Station{kBuiltInRadioName, site, site + "/" + kOnAirPicture,
                                          build::kRadioUrl, build::kContact, build::kContact};
    StationTable[kTvKind][0] = Station{kBuiltInTvName, "", "", build::kTvUrl, "", ""};
}

void LoadStationList(int kind, const std::string& path) {
    if (!validKind(kind)) {
        return;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return;
    }
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::string text = TextFromUTF8OrWindows1252(bytes);
    // Editors like to put a byte-order mark in front; it would become part of the first name.
    if (text.starts_with(kUtf8ByteOrderMark)) {
        text.erase(0, kUtf8ByteOrderMark.size());
    }
    FieldReader fields(text);
    // Records after the 201st have no station to go to and are not read.
    for (Station& station : StationTable[kind]) {
        if (!fields.moreRecords()) {
            return;
        }
        for (std::string Station::*member : kFieldOrder) {
            auto value = fields.next();
            if (!value) {
                return;
            }
            station.*member = std::move(*value);
        }
    }
}

std::vector<StationEntry> StationEntries(int kind) {
    std::vector<StationEntry> entries;
    if (!validKind(kind)) {
        return entries;
    }
    for (int n = 0; n < kStationCount; ++n) {
        std::string name = CleanStationText(StationTable[kind][n].Name);
        if (!name.empty()) {
            entries.push_back({std::move(name), n});
        }
    }
    return entries;
}

}  // namespace tolvaro
