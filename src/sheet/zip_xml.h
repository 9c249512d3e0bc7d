// The zip and XML parts shared by the .xlsx and .ods readers: a zip opened by
// libzip with every entry's inflated bytes counted against the limits
// (sheet_reader.h), and a streaming expat parser fed from one entry that
// refuses document types and entity declarations.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "sheet/sheet_reader.h"

struct zip;
struct zip_file;
struct XML_ParserStruct;

namespace korvend {

class Zip_Archive {
 public:
  Zip_Archive() = default;
  ~Zip_Archive();
  Zip_Archive(const Zip_Archive&) = delete;
  Zip_Archive& operator=(const Zip_Archive&) = delete;

  // Cannot_Open, Corrupt (not a zip, or a damaged one) or None.
  Sheet_Error Open(const std::string& path);
  bool Has(const std::string& name) const;
  // The inflated size the zip states for an entry (-1 when there is none).
  std::int64_t Stated_Size(const std::string& name) const;
  // A whole entry, at most `max` bytes; false with `error` (Corrupt for a
  // missing entry, Too_Large, Encrypted for a password-protected entry).
  bool Read_All(const std::string& name, std::string& bytes, std::int64_t max, Sheet_Error& error);

  zip* Handle() const { return zip_; }
  // Bytes inflated so far, all entries together.
  std::int64_t& Inflated() { return inflated_; }

 private:
  zip* zip_ = nullptr;
  std::int64_t inflated_ = 0;
};

// One entry read piece by piece, counting its bytes against the limits.
class Zip_Entry_Stream {
 public:
  Zip_Entry_Stream() = default;
  ~Zip_Entry_Stream() { Close(); }
  Zip_Entry_Stream(const Zip_Entry_Stream&) = delete;
  Zip_Entry_Stream& operator=(const Zip_Entry_Stream&) = delete;

  // False with `error` (Corrupt: no such entry; Encrypted).
  bool Open(Zip_Archive& archive, const std::string& name, Sheet_Error& error);
  // The next piece into `buffer` (at most `capacity` bytes): its size, 0 at
  // the end, -1 on failure with `error` (Corrupt, Too_Large).
  std::int64_t Read(char* buffer, std::size_t capacity, Sheet_Error& error);
  void Close();
  std::int64_t Done() const { return done_; }
  std::int64_t Size() const { return size_; }

 private:
  Zip_Archive* archive_ = nullptr;
  zip_file* file_ = nullptr;
  std::int64_t done_ = 0;
  std::int64_t size_ = 0;        // the stated inflated size
  std::int64_t compressed_ = 0;  // the stated compressed size
};

// What an Xml_Stream hands on. Names are local names: a namespace's prefix is
// dropped (ss:row and row are both "row"); the parse does not resolve
// namespaces, so a prefix is never checked against its declaration.
// Attributes: name, value pairs, ending in null, as expat gives them (with
// their prefixes: Attribute looks them up by local name).
class Xml_Handler {
 public:
  virtual ~Xml_Handler() = default;
  virtual void Start(std::string_view name, const char** attributes) = 0;
  virtual void End(std::string_view name) = 0;
  virtual void Text(std::string_view text) = 0;
};

// The value of attribute `local` in expat's list, or null; namespace
// declarations (xmlns, xmlns:x) are not looked at.
const char* Attribute(const char** attributes, std::string_view local);
// The local part of a name: after its prefix's ':'.
std::string_view Local_Name(const char* name);

// An XML entry parsed as it is inflated. A document type or an entity
// declaration stops it (Entities); expat's own guard against entity
// expansion stays on.
class Xml_Stream {
 public:
  explicit Xml_Stream(Xml_Handler& handler);
  ~Xml_Stream();
  Xml_Stream(const Xml_Stream&) = delete;
  Xml_Stream& operator=(const Xml_Stream&) = delete;

  bool Open(Zip_Archive& archive, const std::string& name, Sheet_Error& error);
  // Parses the next piece. False at the end (error None) or on failure.
  bool Step(Sheet_Error& error);
  // Parses the whole entry. False on failure.
  bool Run(Sheet_Error& error);
  // Stops the parse from inside a handler (the rest is not wanted).
  void Stop();
  std::int64_t Done() const { return entry_.Done(); }
  std::int64_t Size() const { return entry_.Size(); }

 private:
  static void On_Start(void* self, const char* name, const char** attributes);
  static void On_End(void* self, const char* name);
  static void On_Text(void* self, const char* text, int length);
  static void On_Doctype(void* self, const char*, const char*, const char*, int);
  static void On_Entity(void* self, const char*, int, const char*, int, const char*, const char*, const char*,
                        const char*);

  Xml_Handler& handler_;
  XML_ParserStruct* parser_ = nullptr;
  Zip_Entry_Stream entry_;
  bool refused_ = false;
  bool stopped_ = false;
  bool finished_ = false;
  std::unique_ptr<char[]> buffer_;
};

}  // namespace korvend
