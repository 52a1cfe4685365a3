// The wait engine and the thread records reach the message queues through
// these services, installed at start-up in place of the neutral ones.
#include "user32/messages/messageQueue.h"

namespace {

class WindowLayerQueues final : public MessageQueueServices {
public:
    void Qin_Internal_ProcessSentMessages() override { ::Qin_Internal_ProcessSentMessages(); }
    bool Qin_Internal_ThreadQueueContainsMessageMatchingMask(DWORD threadId, DWORD mask) override
    {
        return ::Qin_Internal_ThreadQueueContainsMessageMatchingMask(threadId, mask);
    }
    bool Qin_Internal_MessageMatchesMask(UINT message, DWORD mask, bool isSent) override
    {
        return ::Qin_Internal_MessageMatchesMask(message, mask, isSent);
    }
    void Qin_Internal_DeleteMessageQueue(void* queue) override { ::Qin_Internal_DeleteMessageQueue(queue); }
};

WindowLayerQueues sQueues;

} // namespace

void MessageQueues_InstallServices()
{
    MessageQueues_Install(&sQueues);
}
