#pragma once

// The attachments the message reader could not read (a damaged BinHex or uuencode block, a
// content file that could not be written, a full disk) and so dropped from a fetched letter. The
// letter view tells the user which they were; the processing run leaves such a letter on the
// server, since its row and deletion would lose the attachment for good.

#include <functional>
#include <string>
#include <vector>

namespace velmorant {

class TIdMessageClient;

struct DroppedAttachment {
    std::string name;   // the file name it would have been saved under (UTF-8), "" for none
    std::string reason; // the reader's failure (UTF-8)
};

// Collects, while it lives, what the client's reader drops; the client's earlier hook is put
// back when it ends.
class DroppedAttachmentWatch {
public:
    explicit DroppedAttachmentWatch(TIdMessageClient& client);
    ~DroppedAttachmentWatch();
    DroppedAttachmentWatch(const DroppedAttachmentWatch&) = delete;
    DroppedAttachmentWatch& operator=(const DroppedAttachmentWatch&) = delete;

    const std::vector<DroppedAttachment>& Dropped() const { return dropped_; }
    void Clear() { dropped_.clear(); }

private:
    TIdMessageClient& client_;
    std::function<void(const std::string&, const std::string&)> earlier_;
    std::vector<DroppedAttachment> dropped_;
};

// "не удалось прочитать вложение «x.hqx» (The BinHex 4.0 data is damaged.)", the attachments
// joined by "; ".
std::string DroppedAttachmentsReason(const std::vector<DroppedAttachment>& dropped);

// What the letter view says after showing a letter that lost attachments.
std::string DroppedAttachmentsMessage(const std::vector<DroppedAttachment>& dropped);

} // namespace velmorant
