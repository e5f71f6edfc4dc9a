/*
 * Records the attachments a client drops by taking over its OnAttachmentDropped hook, and words
 * the records for the user, either joined on one line or as a heading with a line for each.
 */
#include "mailbox/DroppedAttachments.h"

#include "clients/IdMessageClient.h"
#include "mailbox/AttachmentStore.h"
#include "text/ErrorText.h"
#include "text/Trim.h"

namespace velmorant {

DroppedAttachmentWatch::DroppedAttachmentWatch(TIdMessageClient& client)
    : client_(client), earlier_(std::move(client.OnAttachmentDropped)) {
    // The earlier hook is kept but not called meanwhile. The lambda holds this, so the watch must
    // stay at its address, and watches nested on one client must end in reverse order.
    client_.OnAttachmentDropped = [this](const std::string& name, const std::string& message) {
        // FileName answers "attachment" for a name that comes to nothing, so a missing name stays
        // empty here and is worded as nameless below.
        dropped_.push_back({name.empty() ? std::string() : AttachmentStore::FileName(name),
                            ErrorText(TrimRightView(message))});
    };
}

DroppedAttachmentWatch::~DroppedAttachmentWatch() {
    client_.OnAttachmentDropped = std::move(earlier_);
}

std::string DroppedAttachmentsReason(const std::vector<DroppedAttachment>& dropped) {
    std::string text;
    for (const DroppedAttachment& attachment : dropped) {
        if (!text.empty()) {
            text += "; ";
        }
        text += "не удалось прочитать вложение ";
        text += attachment.name.empty() ? "без имени" : "«" + attachment.name + "»";
        text += " (" + attachment.reason + ")";
    }
    return text;
}

std::string DroppedAttachmentsMessage(const std::vector<DroppedAttachment>& dropped) {
    // An empty list gives the plural heading alone.
    std::string text = dropped.size() == 1 ? "Вложение письма не удалось прочитать, оно не "
                                             "сохранено и не показано в списке вложений:"
                                           : "Вложения письма не удалось прочитать, они не "
                                             "сохранены и не показаны в списке вложений:";
    for (const DroppedAttachment& attachment : dropped) {
        text += "\n";
        text += attachment.name.empty() ? "вложение без имени" : "«" + attachment.name + "»";
        text += ": " + attachment.reason;
    }
    return text;
}

} // namespace velmorant
