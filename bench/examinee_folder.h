#pragma once

// Examinee folders for the packing benchmarks, in two mixes:
//   random half  half text-like files, half random bytes: the best case for storing what does not deflate;
//   examinee     what an examinee leaves after an exam: office packages (already deflated inside), older
//                office files (text in sectors padded with zeros), text and web pages, bitmaps, and a few
//                photos and archives that do not deflate.

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace vantrel::bench {

enum class FolderMix { RandomHalf, Examinee };

inline const char* MixName(FolderMix mix) {
    return mix == FolderMix::RandomHalf ? "random half" : "examinee";
}

namespace detail {

inline void Words(std::mt19937_64& random, std::size_t size, std::string& bytes) {
    static const char* const words[] = {"考试",   "答题",  "文档",    "表格",     "公式", "exam",
                                        "answer", "sheet", "the",     "of",       "and",  "value",
                                        "text",   "table", "formula", "paragraph"};
    bytes.clear();
    while (bytes.size() < size) {
        bytes += words[random() % 16];
        bytes += random() % 12 == 0 ? '\n' : ' ';
        if (random() % 40 == 0) {
            bytes += std::to_string(random() % 100000);
        }
    }
    bytes.resize(size);
}

inline void RandomBytes(std::mt19937_64& random, std::size_t size, std::string& bytes) {
    bytes.resize(size);
    for (std::size_t at = 0; at + 8 <= size; at += 8) {
        const std::uint64_t value = random();
        std::memcpy(bytes.data() + at, &value, 8);
    }
}

// A package part as office suites write it: text deflated at the normal level (it deflates no further).
inline void Deflated(std::mt19937_64& random, std::size_t size, std::string& bytes) {
    std::string text;
    Words(random, size * 4, text);
    uLongf length = compressBound(static_cast<uLong>(text.size()));
    bytes.resize(length);
    compress2(reinterpret_cast<Bytef*>(bytes.data()), &length, reinterpret_cast<const Bytef*>(text.data()),
              static_cast<uLong>(text.size()), Z_DEFAULT_COMPRESSION);
    bytes.resize(std::min<std::size_t>(length, size));
}

// An older office file: 512-byte sectors, each part text and part zeros.
inline void Sectors(std::mt19937_64& random, std::size_t size, std::string& bytes) {
    std::string text;
    Words(random, size, text);
    bytes.assign(size, '\0');
    for (std::size_t at = 0; at < size; at += 512) {
        const std::size_t used = std::min<std::size_t>(size - at, 128 + random() % 384);
        std::memcpy(bytes.data() + at, text.data() + at, used);
    }
}

// A 24-bit bitmap of a screenshot-like picture: flat areas, gradients and a little noise.
inline void Bitmap(std::mt19937_64& random, std::size_t size, std::string& bytes) {
    bytes.resize(size);
    const std::size_t width = 800 * 3;
    for (std::size_t at = 54; at < size; ++at) {
        const std::size_t x = (at - 54) % width;
        const std::size_t y = (at - 54) / width;
        const int base = (x / 150 + y / 90) % 3 == 0 ? 0xF0 : static_cast<int>((x + y) / 8 % 256);
        bytes[at] = static_cast<char>(base + (random() % 16 == 0 ? random() % 5 : 0));
    }
    std::memcpy(bytes.data(), "BM", 2);
}

}  // namespace detail

// Writes about totalBytes in files files into subfolders of folder; returns the bytes written.
inline std::uint64_t FillExamineeFolder(const std::filesystem::path& folder, FolderMix mix, int files,
                                        std::uint64_t totalBytes) {
    struct Kind {
        const char* extension;
        void (*make)(std::mt19937_64&, std::size_t, std::string&);
        double sizeFactor;  // relative to the average file
    };
    // Per 20 files of the examinee mix: 5 office packages, 3 older office files, 6 text files, 4 bitmaps
    // (the largest), 2 photos or archives.
    static const Kind examinee[20] = {
        {".docx", detail::Deflated, 0.8},   {".xlsx", detail::Deflated, 0.6},
        {".pptx", detail::Deflated, 1.2},   {".docx", detail::Deflated, 0.8},
        {".xlsx", detail::Deflated, 0.6},   {".doc", detail::Sectors, 1.0},
        {".xls", detail::Sectors, 0.8},     {".doc", detail::Sectors, 1.0},
        {".txt", detail::Words, 0.3},       {".htm", detail::Words, 0.5},
        {".txt", detail::Words, 0.3},       {".csv", detail::Words, 0.4},
        {".htm", detail::Words, 0.5},       {".txt", detail::Words, 0.3},
        {".bmp", detail::Bitmap, 2.8},      {".bmp", detail::Bitmap, 2.8},
        {".bmp", detail::Bitmap, 2.5},      {".bmp", detail::Bitmap, 2.5},
        {".jpg", detail::RandomBytes, 1.0}, {".zip", detail::RandomBytes, 0.5},
    };
    static const Kind randomHalf[2] = {{".txt", detail::Words, 1.0}, {".bin", detail::RandomBytes, 1.0}};

    std::mt19937_64 random(20240305);
    const double average = static_cast<double>(totalBytes) / files;
    std::uniform_real_distribution<double> spread(0.2, 1.8);
    std::uint64_t total = 0;
    std::string bytes;
    for (int i = 0; i < files; ++i) {
        const Kind& kind = mix == FolderMix::Examinee ? examinee[i % 20] : randomHalf[i % 2];
        const auto size = static_cast<std::size_t>(average * kind.sizeFactor * spread(random)) + 64;
        kind.make(random, size, bytes);
        const std::filesystem::path file =
            folder / ("题" + std::to_string(i % 20)) / ("文件" + std::to_string(i) + kind.extension);
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        total += bytes.size();
    }
    std::filesystem::create_directories(folder / "空文件夹");
    return total;
}

}  // namespace vantrel::bench
