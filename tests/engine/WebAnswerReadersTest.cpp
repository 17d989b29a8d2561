// The readers of the web tag services' answers take whatever the network sends: shapes the
// documentation never shows must read as "nothing found", never throw or overflow.
#include <gtest/gtest.h>

#include <string>

#include "engine/lookup/AcoustIdAnswer.h"
#include "engine/lookup/CoverArtIndex.h"
#include "engine/lookup/MatchScorer.h"
#include "engine/lookup/MusicBrainzSearch.h"

namespace sonvale::engine::lookup {
namespace {

// The facts every search case is scored against: searchAnswer's default title and its artist
// credit agree with them, so in the score test only the score decides whether a choice comes back.
const TrackFacts kFacts{"Artist", "Title", "", 0};

// The score is spliced into the JSON as raw text, so a case can make it a number, a string, null,
// an array or an object.
std::string searchAnswer(const std::string& score, const std::string& title = "Title")
{
    return R"({"recordings":[{"id":"rec","score":)" + score + R"(,"title":")" + title +
           R"(","artist-credit":[{"name":"Artist"}],"releases":[{"id":"rel","title":"Album"}]}]})";
}

TEST(WebAnswerReadersTest, SearchScoresOfAnyShapeAreReadSafely)
{
    struct Case {
        const char* score;
        bool found;
    };
    // A quoted 95 counts like a number while 79 is too low; 3.3e97 lies far past any integer range
    // and is still found, its negative is not, and null, an array or an object never gives a
    // choice.
    for (const Case& c : {Case{"100", true}, Case{"\"95\"", true}, Case{"3.3e97", true}, Case{"-3.3e97", false},
                          Case{"79", false}, Case{"null", false}, Case{"[100]", false}, Case{"{}", false}}) {
        const auto choice = MusicBrainzSearch::bestChoice(searchAnswer(c.score), kFacts);
        EXPECT_EQ(choice.has_value(), c.found) << c.score;
    }
}

TEST(WebAnswerReadersTest, CoverIndexTakesOnlyAFrontMarkedTrue)
{
    struct Case {
        const char* front;
        std::string image;
    };
    // Only the JSON boolean true marks the front: the string "true", the number 1, null and false
    // each leave frontImage empty.
    for (const Case& c : {Case{"true", "http://x/front.jpg"}, Case{"\"true\"", ""}, Case{"1", ""},
                          Case{"null", ""}, Case{"false", ""}}) {
        const std::string answer = std::string(R"({"images":[{"front":)") + c.front + R"(,"image":"http://x/front.jpg"}]})";
        EXPECT_EQ(CoverArtIndex::frontImage(answer, 0), c.image) << c.front;
    }
}

// The size chosen for a limit, and the largest thumbnail (the fallback), also from indexes that
// name only the older "small" and "large" thumbnails.
TEST(WebAnswerReadersTest, CoverIndexOffersTheSizeForALimitAndTheLargestThumbnail)
{
    const std::string current = R"({"images":[{"front":true,"image":"o","thumbnails":{"250":"s","500":"m","1200":"l",)"
                                R"("small":"s","large":"m"}}]})";
    const std::string older = R"({"images":[{"front":true,"image":"o","thumbnails":{"small":"s","large":"m"}}]})";
    const std::string none = R"({"images":[{"front":true,"image":"o"}]})";
    struct Case {
        const std::string& index;
        int limit;
        const char* chosen;
        const char* largest;
    };
    // Traced: limits 0 and 2000 give the original "o", 250 takes the 250 thumbnail and 600 the
    // 1200 one; the older index answers 300 with "large" and 600 with the original; the largest
    // thumbnail is "l", else "m", else empty.
    for (const Case& c : {Case{current, 0, "o", "l"}, Case{current, 250, "s", "l"}, Case{current, 600, "l", "l"},
                          Case{current, 2000, "o", "l"}, Case{older, 300, "m", "m"}, Case{older, 600, "o", "m"},
                          Case{none, 300, "o", ""}}) {
        EXPECT_EQ(CoverArtIndex::frontImage(c.index, c.limit), c.chosen) << c.index << " " << c.limit;
        EXPECT_EQ(CoverArtIndex::largestFrontThumbnail(c.index), c.largest) << c.index;
    }
}

TEST(WebAnswerReadersTest, AnswersOfTheWrongShapeFindNothing)
{
    // Empty text and JSON of shapes no reader expects, such as recordings that are not an array,
    // entries that are not objects, images as an object, or a fingerprint answer with a string
    // score; all four readers must find nothing in each.
    for (const char* answer : {"", "5", "[]", "\"text\"", R"({"recordings":5})", R"({"recordings":[1,"x",null]})",
                               R"({"images":{"front":true}})", R"({"status":"ok","results":[{"score":"1"}]})"}) {
        EXPECT_FALSE(MusicBrainzSearch::bestChoice(answer, kFacts)) << answer;
        EXPECT_EQ(CoverArtIndex::frontImage(answer, 500), "") << answer;
        EXPECT_EQ(CoverArtIndex::largestFrontThumbnail(answer), "") << answer;
        EXPECT_TRUE(AcoustIdAnswer::choices(answer).empty()) << answer;
    }
}

TEST(WebAnswerReadersTest, NamesLongerThanAnyRealOneMatchOnlyThemselves)
{
    // One character past kLongestCompared: an identical pair still scores 1 and a pair differing
    // by one more letter scores 0, while 100 against 99 letters must still score above 0.9.
    const std::string huge(MatchScorer::kLongestCompared + 1, 'a');
    EXPECT_EQ(MatchScorer::similarity(huge, huge), 1);
    EXPECT_EQ(MatchScorer::similarity(huge, huge + "b"), 0);
    EXPECT_GT(MatchScorer::similarity(std::string(100, 'a'), std::string(99, 'a')), 0.9);
}

} // namespace
} // namespace sonvale::engine::lookup
