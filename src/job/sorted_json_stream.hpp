#pragma once
// JSON text rewritten in one streaming pass as the text that compact_sorted
// (job/sorted_json.hpp) gives for the value it holds: no white space, object
// members in ascending byte order of their names (of a name given twice, the
// last member counts, as the reader keeps it), strings with the event
// escapes, non-integral numbers in the event number form. The text comes in
// pieces of any size and is never held whole, nor turned into a tree: each
// token is written out as it is read, and an object's members are put in
// order where they lie once the object closes.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quarnelite::job {

// The pieces of one JSON text, in order.
class TextSource {
 public:
  virtual ~TextSource() = default;
  // The next piece, never empty; false once the text has ended (or the
  // source gives up: it knows why, the writer doesn't ask).
  virtual bool next(std::string_view& piece) = 0;
  // How many bytes the text holds beyond the pieces handed out, where the
  // source can tell; 0 where it can't. Only a hint, asked once a text has
  // grown long, by which the writer sizes its output once instead of
  // growing it step by step (a long text's last step would hold it twice).
  virtual std::size_t rest() { return 0; }
};

class SortedJsonStream {
 public:
  enum class Outcome {
    Written,    // one JSON value, then nothing but Unicode white space
    Malformed,  // anything else; `out` then holds a cut text
  };

  // Reads `in` until it ends (or, when malformed, up to the fault) and
  // writes the value's text into `out`, replacing what `out` held.
  // Accepts what the JSON reader accepts on a line with its trailing white
  // space dropped (RFC 8259, any depth; integers that fit 64 bits are
  // integers, other numbers doubles); may call a rare odd text malformed
  // that the reader would take, so that a caller can fall back to it. Well-
  // formed UTF-8 is required in strings. Time linear in the text's size
  // (an object out of order costs a move of its members); memory: `out`,
  // plus the members of the objects still open and, for the largest object
  // out of order, a copy of all its members but the largest. One stream per
  // thread; reusing one keeps its buffers.
  Outcome rewrite(TextSource& in, std::string& out);

 private:
  struct Frame {
    bool object;
    std::size_t open;          // where its '{' or '[' lies in out
    std::size_t first_member;  // its first entry in members_
    bool in_order;             // its member names so far ascend strictly
  };
  struct Member {
    std::size_t name_at, name_size;  // the decoded name, in names_
    std::size_t begin, end;          // its text "name":value in out
  };

  bool fill();
  int peek();
  int next_token();
  bool string(std::string& to, bool escaped);
  bool escape(std::string& to, bool escaped);
  bool hex4(char32_t& code);
  // One well-formed UTF-8 character from the next byte on: its code point,
  // its bytes appended to `to` when given.
  bool character(char32_t& code, std::string* to);
  bool number(std::string& out);
  bool literal(std::string_view word, std::string& out);
  bool member(std::string& out);
  bool trailing();
  void close_object(std::string& out);
  void put_in_order(std::string& out, const Frame& frame);
  std::string_view name(const Member& m) const { return std::string_view(names_).substr(m.name_at, m.name_size); }

  TextSource* in_ = nullptr;
  std::string* out_ = nullptr;
  bool sized_ = false;  // the output has been sized by the source's hint
  const char* p_ = nullptr;
  const char* end_ = nullptr;
  std::vector<Frame> frames_;
  std::vector<Member> members_;
  std::string names_;    // the decoded names of members_, back to back
  std::string token_;    // a number cut by a piece's end
  std::string scratch_;  // members of an object being put in order
  std::vector<std::size_t> order_;
};

}  // namespace quarnelite::job
