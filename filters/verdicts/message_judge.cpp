/*
 * Runs JudgeMessage on each new message and carries out its verdict. An 'r' verdict rejects at
 * once, while a 'd' or 'g' verdict goes to the alert, whose button or countdown decides. A
 * rejection writes a history entry at the front and adds one to each deciding filter's count. It
 * then deletes the message, trims the history, and may reply and announce. The recorded_ and kept_
 * sets, keyed by mailbox name and unique id, stop a message met again in the same run from being
 * asked about or recorded twice.
 */
#include "filters/verdicts/message_judge.h"

#include <charconv>
#include <climits>

#include "app/busy_lock.h"
#include "filters/lists/history_dates.h"
#include "filters/verdicts/history_record.h"
#include "filters/verdicts/verdict_ports.h"

namespace mobrelle {

namespace {

const FilterEntry* EntryAt(FilterList& list, int index) {
  return index >= 0 && static_cast<std::size_t>(index) < list.Entries.size() ? &list.Entries[index] : nullptr;
}

}  // namespace

MessageJudge::MessageJudge(FilterLists& lists, const MatchSettings& match, const VerdictSettings& settings,
                           Services services)
    : lists_(lists), match_(match), settings_(settings), services_(std::move(services)) {}

std::string MessageJudge::NextCount(const std::string& count) {
  long long n = 0;
  const char* end = count.data() + count.size();
  const auto [ptr, ec] = std::from_chars(count.data(), end, n);
  // Example: "41" gives "42"; an empty count, "x", "12a", "-3" or LLONG_MAX gives "1", the last
  // because adding 1 would overflow.
  if (count.empty() || ec != std::errc() || ptr != end || n < 0 || n == LLONG_MAX) return "1";
  return std::to_string(n + 1);
}

MessageOutcome MessageJudge::JudgeAndAct(const MessageInputs& msg, const MailboxRule& mailbox,
                                         const MessageActions& actions) {
  MessageOutcome out;
  out.Verdict = JudgeMessage(msg, mailbox, lists_, match_, settings_, services_.Alert, services_.CheckSender);
  const Judgement& j = out.Verdict;

  const std::pair<std::string, std::string> key{mailbox.Name, msg.Uidl};
  // A rule that rejects at once still does: only the asking is not repeated.
  const bool keptBefore = j.Verdict != 'r' && !msg.Uidl.empty() && kept_.count(key);
  // A message without a unique id is never found in kept_ or recorded_, so it is judged afresh
  // each time.
  if (j.Acts(settings_) && !keptBefore) {
    // Met again after a rejection whose deletion did not take: delete it without asking again and
    // without a second record.
    if (!msg.Uidl.empty() && recorded_.count(key)) {
      out.Rejected = true;
      // The outcome still carries the judgement, but no sound, alert, history entry, count or
      // reply follows.
      out.Deleted = actions.Delete && actions.Delete();
      return out;
    }

    if (services_.Announcer) services_.Announcer->RejectionSound();
    bool rejected = j.Verdict == 'r';
    bool withoutUser = rejected;
    // With no alert a 'd' or 'g' verdict is not rejected: the message is kept, without entering
    // kept_.
    if (!rejected && services_.Alert) {
      AlertTexts texts;
      texts.Mailbox = mailbox.Name;
      texts.Sender = msg.Sender + j.SenderNote;
      texts.Subject = j.Subject + j.SubjectNote;
      texts.To = msg.To + j.ToNote;
      texts.Cc = msg.Cc + j.CcNote;
      // The filter that caught the message, the recipient one first: it is the one a user sees
      // in red on the recipient fields.
      if (const FilterEntry* e = EntryAt(lists_.ListeDest, j.RecipientEntry))
        texts.Filter = e->Text;
      else if (const FilterEntry* e = EntryAt(lists_.ListeSuj, j.SubjectEntry))
        texts.Filter = e->Text;
      else if (const FilterEntry* e = EntryAt(lists_.ListeAdr, j.SenderEntry))
        texts.Filter = e->Text;
      texts.Size = msg.Size;
      texts.Date = msg.Date;
      AlertResult result;
      {
        BusyLock::Hold hold;
        result = services_.Alert->Show(j.Verdict, settings_.DelaiRejeterGarder, texts);
      }
      // An alert closed with negative seconds left counts as run out; that rejects a 'd' verdict,
      // while a 'g' one is kept.
      const bool ranOut = result.Pressed == AlertResult::Choice::Closed && result.SecondsLeft < 0;
      const bool pressedReject = result.Pressed == AlertResult::Choice::Reject;
      rejected = pressedReject || (j.Verdict == 'd' && ranOut);
      // Only rejections nobody pressed for, the 'r' verdict and a run-out 'd' countdown, are
      // announced at the end of Reject.
      withoutUser = j.Verdict == 'd' && ranOut;
      if (!rejected && !msg.Uidl.empty()) kept_.insert(key);
    }
    if (rejected) {
      Reject(msg, mailbox, actions, withoutUser, out);
      return out;
    }
  }

  // Kept: listed with its notes.
  if (j.Accepted) {
    if (settings_.IconeListeBlanche) out.Icon = RowIcon::WhiteList;
    if (services_.Announcer) services_.Announcer->AcceptedSenderSound();
  } else if (j.SenderEntry >= 0 || j.SubjectEntry >= 0 || j.RecipientEntry >= 0) {
    out.Icon = RowIcon::CaughtKept;
  }
  return out;
}

void MessageJudge::Reject(const MessageInputs& msg, const MailboxRule& mailbox, const MessageActions& actions,
                          bool withoutUser, MessageOutcome& out) {
  const Judgement& j = out.Verdict;
  out.Rejected = true;

  auto& history = lists_.ListeHist.Entries;
  // The newest rejection goes first; HistoryChanged is called after this insert and again after
  // the retention trim.
  history.insert(history.begin(),
                 MakeHistoryEntry(FormatHistoryDateTime(services_.Clock->Now()), msg, mailbox, j));
  lists_.ListeHist.Modified = true;
  if (services_.HistoryChanged) services_.HistoryChanged();

  // Count the rejection on each deciding filter; the reply follows the last of them.
  std::string replyCode;
  const std::pair<FilterList*, int> deciding[] = {
      {&lists_.ListeAdr, j.SenderEntry}, {&lists_.ListeSuj, j.SubjectEntry}, {&lists_.ListeDest, j.RecipientEntry}};
  // Order sender, subject, recipient: when several lists decided, the reply code is the recipient
  // filter's.
  for (const auto& [list, index] : deciding) {
    if (index < 0 || static_cast<std::size_t>(index) >= list->Entries.size()) continue;
    FilterEntry& e = list->Entries[index];
    e.Effectues = NextCount(e.Effectues);
    list->Modified = true;
    replyCode = e.Pendant;
  }

  out.Deleted = actions.Delete && actions.Delete();
  // Recorded even when the server refused the DELE, so meeting the message again deletes it
  // without a second record.
  if (!msg.Uidl.empty()) recorded_.insert({mailbox.Name, msg.Uidl});

  ApplyHistoryRetention(lists_.ListeHist, settings_.Retention, *services_.Clock);
  lists_.ListeHist.Modified = true;
  if (services_.HistoryChanged) services_.HistoryChanged();

  // No reply for an empty code or for one starting with 'N'.
  if (!replyCode.empty() && replyCode[0] != 'N' && actions.Reply) actions.Reply(replyCode);

  if (settings_.AlerteVisuelleRejet && withoutUser && services_.Announcer)
    services_.Announcer->NotifyRejection(msg.Sender, j.Subject);
}

}  // namespace mobrelle
