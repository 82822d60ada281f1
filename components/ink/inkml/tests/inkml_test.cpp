// The InkML reader and writer: documents read into strokes, every refusal
// with its place, hostile XML kept harmless, and the writer's documents read
// back equal.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "inkml.h"

namespace {

using quillmere::ink::ink;
using quillmere::ink::pen_point;
using quillmere::ink::read_inkml;
using quillmere::ink::stroke;
using quillmere::ink::write_inkml;
namespace ink_ns = quillmere::ink;

// Expected channel mask for documents whose format names both F and T; ink equality is expected to
// cover it, so a case that leaves it out expects plain X and Y.
constexpr uint32_t f_t = ink_ns::channel_pressure | ink_ns::channel_time;

// Pressure and time keep pen_point's defaults, which is also what the reader leaves in a point
// when the format lacks F and T.
pen_point xy(double x, double y) { return {x, y}; }
pen_point xyft(double x, double y, float f, uint32_t t) { return {x, y, f, t}; }

// The root's start tag is 42 characters long, so body starts in column 43 and the values of a
// leading trace in column 50. The refusal cases count on these numbers; changing the tag shifts
// them all.
std::string inkml(const std::string &body) { return "<ink xmlns=\"http://www.w3.org/2003/InkML\">" + body + "</ink>"; }

// These 116 characters also enter the expected columns: after the root tag, this format and a
// trace tag, the first value is in column 42 + 116 + 7 + 1 = 166.
constexpr const char *xyft_format =
    "<traceFormat xml:id=\"fmt\"><channel name=\"X\"/><channel name=\"Y\"/>"
    "<channel name=\"F\"/><channel name=\"T\"/></traceFormat>";

struct read_case {
  const char *name;
  std::string document;
  // Compared as a whole, so strokes, channels and the pad's extent must all match, not just the
  // points.
  ink expected;
};

class Reads : public ::testing::TestWithParam<read_case> {};

// The assertion on success is fatal on purpose: value is empty after a refusal and must not be
// dereferenced in the comparison.
TEST_P(Reads, DocumentGivesItsStrokes) {
  const auto result = read_inkml(GetParam().document);
  ASSERT_TRUE(result) << result.error;
  EXPECT_EQ(*result.value, GetParam().expected);
}

// Where several rules could supply a layout, the cases pin which one wins. In the nested group
// case the last trace stands outside the group and gets plain X and Y, although a format is
// defined inside a context. In the intermittent case the format has three regular values and one
// optional, so points of three and of four values are both accepted, and the unknown channel's
// text is ignored.
INSTANTIATE_TEST_SUITE_P(
    Inkml, Reads,
    ::testing::Values(
        read_case{"MinimalXYWithoutTraceFormat", inkml("<trace>10 0, 9 14, 8 28</trace>"),
                  ink{{stroke{{xy(10, 0), xy(9, 14), xy(8, 28)}}}}},
        read_case{"NoNamespaceRoot", "<ink><trace>1 2</trace></ink>", ink{{stroke{{xy(1, 2)}}}}},
        read_case{"EmptyInkAndEmptyTrace", inkml("<trace/><trace>  </trace>"), ink{{stroke{}, stroke{}}}},
        read_case{"PressureAndTimeInStreamFormat", inkml(std::string(xyft_format) + "<trace>1.5 -2 0.25 10, 3 4 1 20</trace>"),
                  ink{{stroke{{xyft(1.5, -2, 0.25f, 10), xyft(3, 4, 1, 20)}}}, f_t}},
        read_case{"ChannelsInAnyOrder",
                  inkml("<traceFormat><channel name=\"T\"/><channel name=\"Y\"/><channel name=\"X\"/></traceFormat>"
                        "<trace>7 2 1</trace>"),
                  ink{{stroke{{{1, 2, 1.0f, 7}}}}, ink_ns::channel_time}},
        read_case{"UnknownAndIntermittentChannelsSkipped",
                  inkml("<traceFormat><channel name=\"X\"/><channel name=\"OA\"/><channel name=\"Y\"/>"
                        "<intermittentChannels><channel name=\"S\"/></intermittentChannels></traceFormat>"
                        "<trace>1 'x 2, 3 y 4 9</trace>"),
                  ink{{stroke{{xy(1, 2), xy(3, 4)}}}}},
        read_case{"TraceFormatByReferenceFromContext",
                  inkml(std::string("<definitions>") + xyft_format +
                        "<context xml:id=\"ctx\" traceFormatRef=\"#fmt\"/></definitions>"
                        "<trace contextRef=\"#ctx\">1 2 0.5 3</trace>"),
                  ink{{stroke{{xyft(1, 2, 0.5f, 3)}}}, f_t}},
        read_case{"OnlyDefinedTraceFormatServesUnmarkedTraces",
                  inkml(std::string("<definitions>") + xyft_format + "</definitions><trace>1 2 0.5 3</trace>"),
                  ink{{stroke{{xyft(1, 2, 0.5f, 3)}}}, f_t}},
        read_case{"ContextInheritsThroughContextRef",
                  inkml(std::string("<definitions><context xml:id=\"a\">") + xyft_format +
                        "</context><context xml:id=\"b\" contextRef=\"#a\"/></definitions>"
                        "<context contextRef=\"#b\"/><trace>1 2 0 4</trace>"),
                  ink{{stroke{{xyft(1, 2, 0, 4)}}}, f_t}},
        read_case{"TraceGroupsNestedWithTheirContext",
                  inkml(std::string("<definitions><context xml:id=\"c\">") + xyft_format +
                        "</context></definitions><traceGroup contextRef=\"#c\"><annotation>x</annotation>"
                        "<traceGroup><trace>1 2 0.5 3</trace></traceGroup></traceGroup><trace>5 6</trace>"),
                  ink{{stroke{{xyft(1, 2, 0.5f, 3)}}, stroke{{xy(5, 6)}}}, f_t}},
        read_case{"WhitespaceVariants", inkml("<trace>\n\t 1\t2 ,3\r\n4,\n5    6 \n</trace>"),
                  ink{{stroke{{xy(1, 2), xy(3, 4), xy(5, 6)}}}}},
        read_case{"NumberForms", inkml("<trace>+1e3 -.5, 1E-2 0007.</trace>"),
                  ink{{stroke{{xy(1000, -0.5), xy(0.01, 7)}}}}},
        read_case{"TimeRoundsToMilliseconds",
                  inkml("<traceFormat><channel name=\"X\"/><channel name=\"Y\"/><channel name=\"T\"/></traceFormat>"
                        "<trace>0 0 4294967295, 0 0 1.6</trace>"),
                  ink{{stroke{{{0, 0, 1.0f, 4294967295u}, {0, 0, 1.0f, 2}}}}, ink_ns::channel_time}},
        read_case{"CharacterReferencesAndCdataInTrace", inkml("<trace>1&#32;2, <![CDATA[3 4]]></trace>"),
                  ink{{stroke{{xy(1, 2), xy(3, 4)}}}}},
        read_case{"PadExtentAnnotations",
                  inkml("<annotation type=\"padWidth\"> 1200 </annotation><annotation type=\"padHeight\">400</annotation>"
                        "<annotation type=\"padResolution\">1000</annotation><annotation type=\"note\">hi</annotation>"),
                  ink{{}, 0, 1200, 400, 1000}},
        read_case{"ForeignElementsIgnored",
                  inkml("<x:trace xmlns:x=\"urn:other\">9 9</x:trace><annotationXML><trace>8 8</trace></annotationXML>"
                        "<?pi data?><!-- c --><trace>1 2</trace>"),
                  ink{{stroke{{xy(1, 2)}}}}}),
    [](const auto &info) { return std::string(info.param.name); });

// line and column count from 1. says is a fragment of the message, so the rest of the wording,
// libxml2's in particular, may vary without failing the test.
struct refusal_case {
  const char *name;
  std::string document;
  unsigned line, column;
  const char *says;
};

class Refuses : public ::testing::TestWithParam<refusal_case> {};

// The place is checked twice, in the result's numbers and as the prefix of the error text, because
// the reader reports it in both.
TEST_P(Refuses, DocumentWithThePlaceOfItsFault) {
  const refusal_case &c = GetParam();
  const auto result = read_inkml(c.document);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.line, c.line) << result.error;
  EXPECT_EQ(result.column, c.column) << result.error;
  const std::string place = "line " + std::to_string(c.line) + ", column " + std::to_string(c.column) + ": ";
  EXPECT_EQ(result.error.rfind(place, 0), 0u) << result.error;
  EXPECT_NE(result.error.find(c.says), std::string::npos) << result.error;
}

// One point more than the limit, each taking four characters. The last comma is overwritten with
// the '<' of the closing tag, so the fault is the extra point and not a trailing comma. That point
// starts after the 12 characters of the two opening tags and max_points times 4 more, hence the
// column in its case.
std::string too_many_points() {
  std::string body = "<trace>";
  for (size_t i = 0; i <= ink_ns::max_points; ++i) body += "0 0,";
  body.back() = '<';
  return "<ink>" + body + "/trace></ink>";
}

// Each trace stands on a line of its own below the root's, so trace number n is on line n + 1. The
// first one over the limit, number max_strokes + 1, is therefore on line max_strokes + 2.
std::string too_many_traces() {
  std::string body;
  for (size_t i = 0; i <= ink_ns::max_strokes; ++i) body += "<trace/>\n";
  return "<ink>\n" + body + "</ink>";
}

const char billion_laughs[] =
    "<?xml version=\"1.0\"?>\n<!DOCTYPE ink [\n<!ENTITY a \"aaaaaaaaaa\">\n"
    "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">\n"
    "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\"><!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">\n"
    "]>\n<ink><trace>&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;</trace></ink>";

INSTANTIATE_TEST_SUITE_P(
    Inkml, Refuses,
    ::testing::Values(
        refusal_case{"NotXml", "stroke 1 2 3", 1, 1, "XML: Start tag expected"},
        refusal_case{"EmptyDocument", "", 1, 1, "XML: Document is empty"},
        refusal_case{"UnclosedElement", "<ink>\n<trace>1 2</ink>", 2, 17, "XML: Opening and ending tag mismatch"},
        refusal_case{"NotUtf8", "<ink><trace>\xff</trace></ink>", 1, 13, "XML: Input is not proper UTF-8"},
        refusal_case{"WrongRoot", "<?xml version=\"1.0\"?>\n  <svg/>", 2, 3, "the root element is <svg>"},
        refusal_case{"RootInAnotherNamespace", "<ink xmlns=\"urn:x\"/>", 1, 1, "in namespace urn:x"},
        refusal_case{"DoctypeWithEntities", billion_laughs, 2, 1, "document type declarations are refused"},
        refusal_case{"UndeclaredEntity", "<ink><trace>&x;</trace></ink>", 1, 16, "XML: Entity 'x' not defined"},
        refusal_case{"TooBig", std::string(ink_ns::max_inkml_bytes + 1, ' '), 1, 1, "more than 16777216"},
        refusal_case{"TooManyPoints", too_many_points(), 1, 1 + 12 + 4 * ink_ns::max_points, "more than 1000000 points"},
        refusal_case{"TooManyTraces", too_many_traces(), 2 + unsigned(ink_ns::max_strokes), 1, "more than 10000 traces"},
        refusal_case{"PointWithTooFewValues", inkml("<trace>1 2,\n 3, 5 6</trace>"), 2, 2, "a point with 1 values where the trace format has 2"},
        refusal_case{"PointWithTooManyValues", inkml("<trace>1 2 3</trace>"), 1, 50, "a point with 3 values"},
        refusal_case{"TrailingComma", inkml("<trace>1 2,</trace>"), 1, 54, "a point with 0 values"},
        refusal_case{"NotANumber", inkml("<trace>1 2, 3 4x</trace>"), 1, 57, "the Y value \"4x\" is not a number"},
        refusal_case{"LongValueCutShortBetweenCharacters",
                     inkml("<trace>" + std::string(39, '1') + "\xc3\xa9" + std::string(9, '1') + " 2</trace>"), 1, 50,
                     "the X value \"111111111111111111111111111111111111111...\" is not a number"},
        refusal_case{"Infinity", inkml("<trace>inf 2</trace>"), 1, 50, "the X value \"inf\" is not a finite number"},
        refusal_case{"NotANumberWord", inkml("<trace>1 nan</trace>"), 1, 52, "not a finite number"},
        refusal_case{"BeyondDouble", inkml("<trace>1e999 2</trace>"), 1, 50, "not a finite number"},
        refusal_case{"PressureAboveOne", inkml(std::string(xyft_format) + "<trace>1 2 1.5 0</trace>"), 1, 170, "the F value \"1.5\" is outside 0..1"},
        refusal_case{"NegativeTime", inkml(std::string(xyft_format) + "<trace>1 2 1 -1</trace>"), 1, 172, "the T value \"-1\" is outside"},
        refusal_case{"TimeBeyondUint32", inkml(std::string(xyft_format) + "<trace>1 2 1 4294967296</trace>"), 1, 172, "outside 0..4294967295 ms"},
        refusal_case{"PlaceOfPointAfterReferenceIsTheTrace", inkml("\n<trace>&#49; 2, x 1</trace>"), 2, 1, "the X value \"x\""},
        refusal_case{"UnknownContextRef", inkml("<trace contextRef=\"#none\">1 2</trace>"), 1, 43, "\"#none\" names no context"},
        refusal_case{"UnknownTraceFormatRef", inkml("<context traceFormatRef=\"#f\"/>"), 1, 43, "\"#f\" names no trace format"},
        refusal_case{"FormatWithoutY", inkml("<traceFormat><channel name=\"X\"/></traceFormat>"), 1, 43, "no X and Y channels"},
        refusal_case{"ChannelNamedTwice", inkml("<traceFormat><channel name=\"X\"/><channel name=\"X\"/></traceFormat>"), 1, 75, "\"X\" is named twice"},
        refusal_case{"ChannelWithoutName", inkml("<traceFormat><channel/></traceFormat>"), 1, 56, "without a name"},
        refusal_case{"BadPadWidth", inkml("<annotation type=\"padWidth\">-5</annotation>"), 1, 43, "the padWidth \"-5\" is not a whole number"}),
    [](const auto &info) { return std::string(info.param.name); });

// A file the document's external entity names: its text must never reach the ink.
TEST(InkmlSafety, ExternalEntityIsNotRead) {
  const char *tmp = std::getenv("TMPDIR");
  std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/inkml_XXXXXX";
  // mkdtemp replaces the six X's in the string's own buffer, so dir holds the real name afterwards
  // and the later paths must be built after this call.
  ASSERT_NE(mkdtemp(dir.data()), nullptr);
  const std::string file = dir + "/points.txt";
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // document is read; otherwise the test could pass merely because the file was still empty.
  std::ofstream(file) << "123 456";
  const std::string document = "<!DOCTYPE ink [<!ENTITY p SYSTEM \"file://" + file + "\">]><ink><trace>&p;</trace></ink>";
  const auto result = read_inkml(document);
  // Removed before the assertions, since a fatal one returns from the test at once and would leave
  // the directory behind.
  std::filesystem::remove_all(dir);
  ASSERT_FALSE(result);
  // The digits come from the file alone, so finding them in the message would show that the entity
  // had been loaded.
  EXPECT_EQ(result.error.find("123"), std::string::npos) << result.error;
  EXPECT_NE(result.error.find("document type declarations are refused"), std::string::npos) << result.error;
}

TEST(InkmlSafety, ParserErrorsStayOffStderr) {
  ::testing::internal::CaptureStderr();
  // The two documents fail by different routes, a syntax error kept by the error callback and a
  // declaration refused by the doctype callback. Both checks are non-fatal, so the capture is
  // always ended below.
  EXPECT_FALSE(read_inkml("<ink><trace>1 2</ink>"));
  EXPECT_FALSE(read_inkml(billion_laughs));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

// Parses on many threads share nothing: each keeps its own errors.
TEST(InkmlSafety, ThreadsReadAtOnce) {
  std::vector<std::thread> threads;
  // One slot per thread, sized before any thread starts: each thread writes its own element and
  // the vector never grows, so no lock is needed. The slots are read after all threads have been
  // joined.
  std::vector<int> wrong(8, 0);
  for (size_t i = 0; i < wrong.size(); ++i)
    threads.emplace_back([&wrong, i] {
      // Every round reads a good and a broken document, so an error leaking from one thread's
      // parse would show up as a failed good read or a wrong line in another. Mismatches are
      // counted and checked later on the main thread.
      for (int n = 0; n < 50; ++n) {
        const auto good = read_inkml(inkml("<trace>1 2, 3 4</trace>"));
        const auto bad = read_inkml("<ink>\n<trace>1 2</ink>");
        if (!good || good.value->point_count() != 2 || bad || bad.line != 2) ++wrong[i];
      }
    });
  for (auto &t : threads) t.join();
  for (int w : wrong) EXPECT_EQ(w, 0);
}

struct round_trip_case {
  const char *name;
  ink value;
  // The channels the written document has to name; the test also requires that the ones not listed
  // are absent.
  std::vector<const char *> channel_names;
};

class RoundTrip : public ::testing::TestWithParam<round_trip_case> {};

TEST_P(RoundTrip, WrittenInkReadsBackEqual) {
  const std::string document = write_inkml(GetParam().value);
  // Searches the text itself, because reading back alone would not show the writer naming a
  // channel under the wrong conditions, for example T for an ink without times.
  for (const char *name : {"X", "Y", "F", "T"}) {
    const bool named = document.find("name=\"" + std::string(name) + "\"") != std::string::npos;
    bool expected = false;
    for (const char *n : GetParam().channel_names) expected |= std::string(n) == name;
    EXPECT_EQ(named, expected) << name << " in\n" << document;
  }
  const auto back = read_inkml(document);
  ASSERT_TRUE(back) << back.error << "\n" << document;
  // The comparison is exact, with no tolerance for rounding, so it holds only if the writer's
  // digits read back to the very same double or float.
  EXPECT_EQ(*back.value, GetParam().value) << document;
}

// The numbers sit at the edges of their types: 5e-324 is the smallest positive double, 4294967295
// the largest time and pad width, and thirds have no finite decimal form. The empty ink has a pad
// of zeros, which the writer omits and the reader must restore by leaving the fields alone. With
// pressure alone, the time given is 0 because the document has no T to carry another value.
INSTANTIATE_TEST_SUITE_P(
    Inkml, RoundTrip,
    ::testing::Values(
        round_trip_case{"Empty", ink{}, {"X", "Y"}},
        round_trip_case{"XYOnlyWithEmptyStroke", ink{{stroke{{xy(1, 2), xy(-3.25, 4e-300)}}, stroke{}}}, {"X", "Y"}},
        round_trip_case{"ShortestDigitsOfAwkwardDoubles",
                        ink{{stroke{{xy(0.1, 1.0 / 3), xy(1e308, -2.2250738585072014e-308), xy(5e-324, 123456789.123456789)}}}},
                        {"X", "Y"}},
        round_trip_case{"PressureAndTime",
                        ink{{stroke{{xyft(1, 2, 0.1f, 0), xyft(3, 4, 1.0f / 3, 4294967295u)}}}, f_t},
                        {"X", "Y", "F", "T"}},
        round_trip_case{"PressureOnly", ink{{stroke{{xyft(1, 2, 0.7f, 0)}}}, ink_ns::channel_pressure}, {"X", "Y", "F"}},
        round_trip_case{"PadExtent", ink{{stroke{{xy(1, 2)}}}, 0, 4294967295u, 300, 2540}, {"X", "Y"}}),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace
