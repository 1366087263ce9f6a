// The platform's notices on standard error, worded by the layer above.
#include "platform/notices.h"

#include <cstdio>

#include "platform/printable_text.h"

namespace Platform {

namespace {
NoticeWording g_noticeWording = nullptr;
}  // namespace

void SetNoticeWording(NoticeWording wording) { g_noticeWording = wording; }

void SayNotice(Notice notice) {
  if (!g_noticeWording) return;
  const std::string said = g_noticeWording(notice);
  if (!said.empty()) std::fprintf(stderr, "runner: %s\n", PrintableText(said).c_str());
}

}  // namespace Platform
