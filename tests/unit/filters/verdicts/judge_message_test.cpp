/*
 * Checks JudgeMessage, which weighs a message's senders, subject, To and Cc against three filter
 * lists, the mailbox's exclusive rule and the verdict settings, and returns a Judgement with a
 * verdict letter, an accepted flag and per-field codes and notes. The tests compare these outputs
 * case by case. When an alert is passed, they also check which fields it paints red and which
 * frame text it sets. The nonexistent-sender check is passed in as a callback whose calls are
 * counted, and the last test pins the two letter tables.
 */
#include "filters/verdicts/judge_message.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "filters/verdicts/exclusive_recipients.h"
#include "tests/unit/filters/verdicts/recording_ports.h"

namespace mobrelle {
namespace {

// A rejecting entry. On a match its avant letter becomes the field's code, so "g" and "d" give 'g'
// and 'd'. "R" ends in the verdict 'r' even beside a weaker letter, as the "reject at once wins"
// case shows. The field defaults to "A".
FilterEntry Reject(const std::string& text, const std::string& avant, const std::string& field = "A") {
  return {text, field, avant, "N ", "", false};
}
FilterEntry Accept(const std::string& text, const std::string& field = "A") {
  return {text, field, " ", " ", "", true};
}

MessageInputs Msg(const std::string& sender, const std::string& subject, const std::string& to,
                  const std::string& cc = "") {
  MessageInputs m;
  m.Sender = sender;
  m.Subject = subject;
  m.To = to;
  m.Cc = cc;
  return m;
}

// A header with more From fields than the one taken as sender.
MessageInputs WithOtherSenders(MessageInputs m, std::vector<std::string> others) {
  m.OtherSenders = std::move(others);
  return m;
}

const MatchSettings kMatch = MakeMatchSettings("", "");
// No domain and no rule bits, so in the table the exclusive rule never raises a letter for this
// mailbox.
const MailboxRule kPlain{"Maison", "", "g", 0};

// One row of the table: verdict and accepted are the expected Judgement::Verdict and
// Judgement::Accepted; box and settings default to the plain mailbox and default settings.
struct Case {
  const char* name;
  MessageInputs msg;
  MailboxRule box = kPlain;
  VerdictSettings settings = {};
  char verdict;
  bool accepted = false;
};

// Lists with something to catch in each: senders, subjects, recipients.
FilterLists Lists() {
  // Built anew for each call, because a judgement that catches sets the lists' Modified flags, as
  // NotesCodesAndAlertPainting checks. The subject entry "gagnez euros" catches "gagnez des
  // euros", so its words need not be adjacent.
  FilterLists l;
  l.ListeAdr.Entries = {Reject("\xB6" "promo", "g"), Reject("\xB6" "arnaque", "d"), Reject("\xB6" "virus", "R"),
                        Accept("ami@*")};
  l.ListeSuj.Entries = {Reject("\xB6" "casino", "d"), Accept("\xB6" "facture"), Reject("\xA7" "gagnez euros", "R")};
  l.ListeDest.Entries = {Reject("\xB6" "liste-spam", "d", "L"), Reject("undisclosed*", "g", "A")};
  return l;
}

// Default settings with one change applied; the table's captureless lambdas convert to this
// function pointer.
VerdictSettings With(void (*change)(VerdictSettings&)) {
  VerdictSettings s;
  change(s);
  return s;
}

// The verdict is the strongest letter raised, ranked ' ' < 'g' < 'd' < 'r': a 'g' sender with a
// 'd' subject gives 'd', and 'd' from both sender and subject gives 'r' only with
// ExpEtSujetDetruire. An accepting match sets Accepted but keeps the letters other fields raise,
// and it skips the exclusive rule. Each extra From is judged like the first, and a harmless or
// accepted From does not cover a caught one.
TEST(JudgeMessage, VerdictTable) {
  const MailboxRule exclusive1{"Pro", "d.fr,jean", "d", kExclOtherAddress};
  const MailboxRule exclusive4{"Pro", "d.fr,jean", "R", kExclNoneOfMine};
  const Case cases[] = {
      {"nothing caught", Msg("a@b.org", "bonjour", "jean@d.fr"), kPlain, {}, ' '},
      {"rejecting sender 'g' and accepting subject: accepted", Msg("promo@b.org", "votre facture", "jean@d.fr"),
       kPlain, {}, 'g', true},
      {"accepted sender", Msg("ami@b.org", "casino", "jean@d.fr"), kPlain, {}, 'd', true},
      {"sender 'd' and subject 'd' without the option", Msg("arnaque@b.org", "casino", "jean@d.fr"), kPlain, {}, 'd'},
      {"sender 'd' and subject 'd' with the option",
       Msg("arnaque@b.org", "casino", "jean@d.fr"), kPlain, With([](VerdictSettings& s) { s.ExpEtSujetDetruire = true; }),
       'r'},
      {"sender 'g', subject 'd'", Msg("promo@b.org", "casino royal", "jean@d.fr"), kPlain, {}, 'd'},
      {"reject at once wins", Msg("virus@b.org", "casino", "jean@d.fr"), kPlain, {}, 'r'},
      {"several words", Msg("a@b.org", "gagnez des euros", "jean@d.fr"), kPlain, {}, 'r'},
      {"empty subject, choice 0", Msg("a@b.org", "", "jean@d.fr"), kPlain,
       With([](VerdictSettings& s) { s.SujetVide = 0; }), 'r'},
      {"empty subject, kept always", Msg("a@b.org", "", "jean@d.fr"), kPlain, {}, ' '},
      {"no recipient, choice 2", Msg("a@b.org", "x", ""), kPlain, With([](VerdictSettings& s) { s.DestAVide = 2; }),
       'g'},
      {"group name without '@', choice 1", Msg("a@b.org", "x", "Amis"), kPlain,
       With([](VerdictSettings& s) { s.DestPasArobase = 1; }), 'd'},
      {"copy without '@' raises an empty-recipient 'g'", Msg("a@b.org", "x", "", "Amis"), kPlain,
       With([](VerdictSettings& s) { s.DestPasArobase = 1, s.DestAVide = 2; }), 'd'},
      {"lower rank does not replace", Msg("a@b.org", "x", "Amis"), kPlain,
       With([](VerdictSettings& s) { s.DestPasArobase = 2; }), 'g'},
      {"recipient in copy", Msg("a@b.org", "x", "jean@d.fr", "liste-spam@d.fr"), kPlain, {}, 'd'},
      {"exclusive rule 1 fails: the mailbox's letter", Msg("a@b.org", "x", "jean@d.fr, paul@d.fr"), exclusive1, {},
       'd'},
      {"exclusive rule 1 passes", Msg("a@b.org", "x", "jean@d.fr"), exclusive1, {}, ' '},
      {"exclusive rule 1, only other domains", Msg("a@b.org", "x", "x@y.org"), exclusive1, {}, ' '},
      {"exclusive rule 2, upper case letter", Msg("a@b.org", "x", "x@y.org"), exclusive4, {}, 'r'},
      {"exclusive rule is not applied to an accepted message", Msg("ami@b.org", "x", "x@y.org"), exclusive4, {}, ' ',
       true},
      {"unreadable TypeRejet asks and keeps", Msg("a@b.org", "x", "x@y.org"), {"Pro", "d.fr,jean", "?", 4}, {}, 'g'},
      {"a harmless second From does not cover a caught first",
       WithOtherSenders(Msg("virus@b.org", "x", "jean@d.fr"), {"a@b.org"}), kPlain, {}, 'r'},
      {"a caught second From is caught", WithOtherSenders(Msg("a@b.org", "x", "jean@d.fr"), {"z@b.org", "virus@b.org"}),
       kPlain, {}, 'r'},
      {"an accepted From does not cover a caught one",
       WithOtherSenders(Msg("ami@b.org", "x", "jean@d.fr"), {"arnaque@b.org"}), kPlain, {}, 'd'},
      {"the strongest of two caught Froms", WithOtherSenders(Msg("promo@b.org", "x", "jean@d.fr"), {"arnaque@b.org"}),
       kPlain, {}, 'd'},
      {"an accepted second From accepts when nothing is caught",
       WithOtherSenders(Msg("a@b.org", "casino", "jean@d.fr"), {"ami@b.org"}), kPlain, {}, 'd', true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FilterLists lists = Lists();
    // No alert to paint and an empty sender check, which default settings do not call.
    const Judgement j = JudgeMessage(c.msg, c.box, lists, kMatch, c.settings, nullptr, {});
    EXPECT_EQ(j.Verdict, c.verdict);
    EXPECT_EQ(j.Accepted, c.accepted);
  }
}

// With a 'g' sender, a 'd' subject and a 'd' Cc, each field keeps its own code and a note made of
// the matched entry's text between "\xA0(" and ")\xA0". To matched nothing, so its note stays
// empty. Caught and the alert frame come from the last rule that caught, here the Cc recipient.
TEST(JudgeMessage, NotesCodesAndAlertPainting) {
  FilterLists lists = Lists();
  test::RecordingAlert alert;
  alert.frame = "Interception ...";
  Judgement j = JudgeMessage(Msg("promo@b.org", "casino", "jean@d.fr", "liste-spam@d.fr"), kPlain, lists, kMatch, {},
                             &alert, {});
  EXPECT_EQ(j.SenderCode, 'g');
  EXPECT_EQ(j.SubjectCode, 'd');
  EXPECT_EQ(j.RecipientCode, 'd');
  EXPECT_EQ(j.SenderNote, "\xA0(\xB6promo)\xA0");
  EXPECT_EQ(j.SubjectNote, "\xA0(\xB6" "casino)\xA0");
  EXPECT_EQ(j.ToNote, "");
  EXPECT_EQ(j.CcNote, "\xA0(\xB6liste-spam)\xA0");
  EXPECT_EQ(j.Caught, kCaughtCc);
  EXPECT_EQ(alert.frame, kFrameRecipient);  // the last rule that caught it
  EXPECT_EQ(alert.red, (std::vector<AlertField>{AlertField::Sender, AlertField::Subject, AlertField::Cc}));
  EXPECT_TRUE(lists.ListeAdr.Modified && lists.ListeSuj.Modified && lists.ListeDest.Modified);

  // Caught by the empty-recipient rule only: the frame keeps the previous text, the lists stay.
  lists = Lists();
  // The same alert is reused: a rule with no list entry behind it paints no field red and leaves
  // the frame set by the call above.
  j = JudgeMessage(Msg("a@b.org", "x", ""), kPlain, lists, kMatch, With([](VerdictSettings& s) { s.DestAVide = 1; }),
                   &alert, {});
  EXPECT_TRUE(alert.RecipientsShowEmpty());
  EXPECT_TRUE(alert.red.empty());
  EXPECT_EQ(alert.frame, kFrameRecipient);
  EXPECT_FALSE(lists.ListeAdr.Modified || lists.ListeSuj.Modified || lists.ListeDest.Modified);

  // The empty subject is judged as "<Vide>", followed by 0xA0 when the rule acts.
  j = JudgeMessage(Msg("a@b.org", "", "jean@d.fr"), kPlain, lists, kMatch,
                   With([](VerdictSettings& s) { s.SujetVide = 1; }), &alert, {});
  EXPECT_EQ(j.Subject, "<Vide>\xA0");
  EXPECT_EQ(alert.red, (std::vector<AlertField>{AlertField::Subject}));
  j = JudgeMessage(Msg("a@b.org", "", "jean@d.fr"), kPlain, lists, kMatch, {}, &alert, {});
  EXPECT_EQ(j.Subject, "<Vide>");

  // An accepting recipient entry names the field it matched.
  lists = Lists();
  lists.ListeDest.Entries.insert(lists.ListeDest.Entries.begin(), Accept("\xB6" "club", "C"));
  j = JudgeMessage(Msg("a@b.org", "x", "jean@d.fr", "club@d.fr"), kPlain, lists, kMatch, {}, &alert, {});
  EXPECT_TRUE(j.Accepted);
  EXPECT_EQ(j.CcNote, "\xA0(\xB6" "club)\xA0");
  EXPECT_EQ(j.ToNote, "");

  // The exclusive rule paints both recipient fields and joins the caught set.
  j = JudgeMessage(Msg("a@b.org", "x", "paul@d.fr"), {"Pro", "d.fr,jean", "d", 1}, lists, kMatch, {}, &alert, {});
  EXPECT_EQ(j.ExclusiveResult, 1);
  EXPECT_EQ(j.Caught, kCaughtExclusive);
  EXPECT_EQ(alert.red, (std::vector<AlertField>{AlertField::To, AlertField::Cc}));
}

// In these cases, a callback result of -1 rejects with the letter ChoiceLetter gives
// AvantRejetInex, even with conditions 0. A result of -2 rejects only with conditions 1, which
// with before 2 gives 'g', and 0 does not reject. The callback is not called when the sender
// already rejects at once or is accepted. Its letter does not replace a stronger one.
TEST(JudgeMessage, NonexistentSenderCheck) {
  struct Case {
    const char* name;
    MessageInputs msg;
    int result;
    int conditions, before;
    bool checked;
    char verdict;
  };
  const Case cases[] = {
      {"unknown address, reject at once", Msg("x@nowhere.test", "x", "jean@d.fr"), -1, 0, 0, true, 'r'},
      {"no exchanger but only unknown addresses reject", Msg("x@nowhere.test", "x", "jean@d.fr"), -2, 0, 0, true, ' '},
      {"no exchanger, ask then keep", Msg("x@nowhere.test", "x", "jean@d.fr"), -2, 1, 2, true, 'g'},
      {"not verified never rejects", Msg("x@nowhere.test", "x", "jean@d.fr"), 0, 2, 0, true, ' '},
      {"a lower letter does not replace", Msg("arnaque@b.org", "x", "jean@d.fr"), -1, 2, 2, true, 'd'},
      {"already rejected at once: not checked", Msg("virus@b.org", "x", "jean@d.fr"), -1, 2, 0, false, 'r'},
      {"accepted: not checked", Msg("ami@b.org", "x", "jean@d.fr"), -1, 2, 0, false, ' '},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FilterLists lists = Lists();
    VerdictSettings s;
    s.RejetInex = true;
    s.ConditionsRejetInex = c.conditions;
    s.AvantRejetInex = c.before;
    int calls = 0;
    const Judgement j = JudgeMessage(c.msg, kPlain, lists, kMatch, s, nullptr, [&](const std::string& sender) {
      ++calls;
      EXPECT_EQ(sender, c.msg.Sender);
      return c.result;
    });
    EXPECT_EQ(calls, c.checked ? 1 : 0);
    EXPECT_EQ(j.SenderCheckResult, c.checked ? c.result : 0);
    EXPECT_EQ(j.Verdict, c.verdict);
  }
  // The check is off.
  FilterLists lists = Lists();
  int calls = 0;
  // RejetInex is off in default settings, so the callback must not run; its comma expression would
  // count the call and return -1.
  JudgeMessage(Msg("x@nowhere.test", "x", "jean@d.fr"), kPlain, lists, kMatch, {}, nullptr,
               [&](const std::string&) { return ++calls, -1; });
  EXPECT_EQ(calls, 0);
}

// ChoiceLetter maps 0, 1 and 2 to 'r', 'd' and 'g', and the other values shown to a space.
// TypeRejetLetter reads only the first character, in either case, so "rien" gives 'r', and the
// other texts here, empty included, give 'g'.
TEST(JudgeMessage, LetterTables) {
  EXPECT_EQ(std::string({ChoiceLetter(0), ChoiceLetter(1), ChoiceLetter(2), ChoiceLetter(3), ChoiceLetter(4),
                         ChoiceLetter(-1)}),
            "rdg   ");
  for (const auto& [text, letter] : std::vector<std::pair<std::string, char>>{
           {"R", 'r'}, {"d", 'd'}, {"G", 'g'}, {"", 'g'}, {"x", 'g'}, {"rien", 'r'}, {" ", 'g'}})
    EXPECT_EQ(TypeRejetLetter(text), letter) << text;
}

}  // namespace
}  // namespace mobrelle
