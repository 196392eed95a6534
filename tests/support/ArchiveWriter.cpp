#include "support/ArchiveWriter.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <sys/stat.h>
#include <vector>
#include <zlib.h>

namespace testing_support {

namespace {

constexpr std::string_view kSignature{"##SC001\0", 8};

void AppendLittleEndian(std::string& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

} // namespace

std::string FormatArchiveTime(std::int64_t secondsSince1970) {
    using namespace std::chrono;
    static constexpr const char* kWeekDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const sys_seconds instant{seconds{secondsSince1970}};
    const auto day = floor<days>(instant);
    const year_month_day date{day};
    const hh_mm_ss<seconds> time{instant - day};
    char text[64];
    std::snprintf(text, sizeof text, "%s, %02u %s %04d %02d:%02d:%02d +0000",
                  kWeekDays[weekday{day}.c_encoding()], static_cast<unsigned>(date.day()),
                  kMonths[static_cast<unsigned>(date.month()) - 1], static_cast<int>(date.year()),
                  static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()));
    return text;
}

// Everything after the 12 envelope bytes of a compressed archive goes through one deflater.
class ArchiveWriter::Deflater {
public:
    Deflater(const Sink& sink, int level) : sink_(sink) {
        if (deflateInit(&stream_, level) != Z_OK)
            throw std::runtime_error("deflateInit failed");
    }
    ~Deflater() { deflateEnd(&stream_); }

    void Write(std::string_view bytes, int flush) {
        stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
        stream_.avail_in = static_cast<uInt>(bytes.size());
        int result;
        do {
            stream_.next_out = reinterpret_cast<Bytef*>(buffer_.data());
            stream_.avail_out = static_cast<uInt>(buffer_.size());
            result = deflate(&stream_, flush);
            if (result == Z_STREAM_ERROR)
                throw std::runtime_error("deflate failed");
            const std::size_t produced = buffer_.size() - stream_.avail_out;
            if (produced)
                sink_(std::string_view(buffer_.data(), produced));
        } while (stream_.avail_out == 0 || (flush == Z_FINISH && result != Z_STREAM_END));
    }

private:
    const Sink& sink_;
    z_stream stream_{};
    std::array<char, 65536> buffer_;
};

ArchiveWriter::ArchiveWriter(Sink sink, ArchiveEnvelope envelope, std::uint32_t headerWord,
                             int level)
    : sink_(std::move(sink)) {
    if (envelope == ArchiveEnvelope::Compressed) {
        std::string header(kSignature);
        AppendLittleEndian(header, headerWord, 4);
        sink_(header);
        deflater_ = std::make_unique<Deflater>(sink_, level);
    }
}

ArchiveWriter::~ArchiveWriter() {
    try {
        Finish();
    } catch (...) {
    }
}

void ArchiveWriter::Raw(std::string_view bytes) {
    if (finished_)
        throw std::logic_error("archive already finished");
    if (bytes.empty())
        return;
    if (deflater_)
        deflater_->Write(bytes, Z_NO_FLUSH);
    else
        sink_(bytes);
}

void ArchiveWriter::RecordHeader(std::string_view name, std::uint64_t size, const Record& record) {
    if (name.empty() || name.size() > 255 || record.time.size() > 255)
        throw std::invalid_argument("archive name or time must be 1 to 255 bytes");
    std::string header;
    if (record.utf8Flag)
        header.push_back('2');
    header.push_back(record.kind);
    header.push_back(static_cast<char>(name.size()));
    header.append(name);
    header.push_back(static_cast<char>(record.time.size()));
    header.append(record.time);
    AppendLittleEndian(header, size, record.kind == '1' ? 8 : 4);
    Raw(header);
}

void ArchiveWriter::File(std::string_view name, std::string_view content, const Record& record) {
    RecordHeader(name, record.size.value_or(content.size()), record);
    Raw(content);
}

void ArchiveWriter::Directory(std::string_view name, const Record& record) {
    std::string directory(name);
    if (directory.empty() || (directory.back() != '/' && directory.back() != '\\'))
        directory.push_back('/');
    RecordHeader(directory, record.size.value_or(0), record);
}

void ArchiveWriter::End(const Record& record) {
    std::string end;
    if (record.utf8Flag)
        end.push_back('2');
    end.push_back(record.kind);
    end.push_back('\0');
    Raw(end);
}

void ArchiveWriter::Finish() {
    if (finished_)
        return;
    finished_ = true;
    if (deflater_)
        deflater_->Write({}, Z_FINISH);
}

std::string BuildArchive(ArchiveEnvelope envelope,
                         const std::function<void(ArchiveWriter&)>& records,
                         std::uint32_t headerWord) {
    std::string archive;
    ArchiveWriter writer([&](std::string_view bytes) { archive.append(bytes); }, envelope,
                         headerWord);
    records(writer);
    writer.Finish();
    return archive;
}

namespace {

std::int64_t LastWriteSeconds(const std::filesystem::path& path) {
    const auto system = std::chrono::file_clock::to_sys(std::filesystem::last_write_time(path));
    return std::chrono::floor<std::chrono::seconds>(system).time_since_epoch().count();
}

// Which file a path names, so that the archive being written is known wherever it lies.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

std::optional<FileIdentity> IdentityOf(const std::filesystem::path& path) {
    struct stat status;
    if (::stat(path.c_str(), &status) != 0)
        return std::nullopt;
    return FileIdentity{status.st_dev, status.st_ino};
}

void ArchiveFolder(ArchiveWriter& writer, const std::filesystem::path& folder,
                   const std::string& prefix, std::vector<char>& buffer,
                   const std::optional<FileIdentity>& archive) {
    std::vector<std::filesystem::directory_entry> entries{
        std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()};
    std::sort(entries.begin(), entries.end());
    for (const auto& entry : entries) {
        const std::string leaf = entry.path().filename().string();
        // The reader takes '\' for a separator: "a\b" would be unpacked over "a/b".
        if (leaf.find('\\') != std::string::npos)
            throw std::runtime_error("name with a backslash not archived: " +
                                     entry.path().string());
        const std::string name = prefix + leaf;
        ArchiveWriter::Record record;
        record.time = FormatArchiveTime(LastWriteSeconds(entry.path()));
        // A linked folder could lead back to its own parent; a pipe or device could block.
        if (entry.is_directory() && entry.is_symlink())
            throw std::runtime_error("linked folder not archived: " + entry.path().string());
        if (entry.is_directory()) {
            writer.Directory(name, record);
            ArchiveFolder(writer, entry.path(), name + "/", buffer, archive);
            continue;
        }
        if (!entry.is_regular_file())
            throw std::runtime_error("not a regular file: " + entry.path().string());
        // The archive itself, written inside the folder it packs, would hold a partial copy of
        // itself.
        if (archive && IdentityOf(entry.path()) == archive)
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        if (!in)
            throw std::runtime_error("cannot read " + entry.path().string());
        // Exactly the declared size, so a file that changes meanwhile cannot misalign the
        // records after it.
        std::uintmax_t left = entry.file_size();
        writer.RecordHeader(name, left, record);
        while (left != 0) {
            in.read(buffer.data(),
                    static_cast<std::streamsize>(std::min<std::uintmax_t>(buffer.size(), left)));
            const auto count = static_cast<std::size_t>(in.gcount());
            if (count == 0)
                throw std::runtime_error("file shrank while archived: " + entry.path().string());
            writer.Raw(std::string_view(buffer.data(), count));
            left -= count;
        }
    }
}

} // namespace

void WriteFolderArchive(const std::string& folder, const std::string& archive,
                        ArchiveEnvelope envelope, int level) {
    std::ofstream out(archive, std::ios::binary | std::ios::trunc);
    if (!out)
        throw std::runtime_error("cannot create " + archive);
    try {
        std::vector<char> buffer(1 << 20);
        ArchiveWriter writer(
            [&](std::string_view bytes) {
                out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            },
            envelope, 0, level);
        ArchiveFolder(writer, folder, "", buffer, IdentityOf(archive));
        writer.End();
        writer.Finish();
        out.close();
        if (!out)
            throw std::runtime_error("cannot write " + archive);
    } catch (...) {
        out.close();
        std::error_code ignored;
        std::filesystem::remove(archive, ignored); // no half-written archive left behind
        throw;
    }
}

} // namespace testing_support
