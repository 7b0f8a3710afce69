#include "net/net_text.h"

#include <cstddef>
#include <iterator>
#include <utility>

namespace quarrix::client::net {
namespace {

constexpr std::pair<NetText, const char*> kNetMessages[] = {
    {NetText::StreamGroupTwice, "stream table names an opcode in more than one group"},
    {NetText::StreamModeRefused, "stream table gives an opcode a refused or repeated mode"},
    {NetText::ReliableHeaderTruncated, "datagram ends inside a reliable record header"},
    {NetText::ReliableLengthInvalid, "reliable record length is outside the datagram"},
    {NetText::EmptyRecordTruncated, "datagram ends inside an empty-record marker"},
    {NetText::SequencedPositionTruncated, "datagram ends inside a sequenced position"},
    {NetText::StreamControlTruncated, "datagram ends inside a stream control"},
    {NetText::UnreliableLengthInvalid, "unreliable message length is unknown or outside the datagram"},
    {NetText::NonBlockingMode, "Cannot switch a socket to non-blocking mode"},
    {NetText::SocketLibrary, "Cannot start the socket library"},
    {NetText::CreateSocket, "Cannot create a socket"},
    {NetText::BindUdp, "Cannot bind the UDP socket"},
    {NetText::StartConnect, "Cannot start connecting to the server"},
    {NetText::PollConnect, "Cannot poll the connection to the server"},
    {NetText::ConnectFailed, "Connecting to the server failed"},
    {NetText::ConnectResult, "Cannot read the result of connecting to the server"},
    {NetText::ConnectUdp, "Cannot connect the UDP socket to the server"},
    {NetText::ReceiveFailed, "Receiving from the server failed"},
    {NetText::ServerClosed, "The server closed the connection"},
    {NetText::TcpSendFailed, "Sending to the server failed"},
    {NetText::TcpSendNothing, "The connection to the server accepted no bytes"},
    {NetText::UdpSendFailed, "Sending a datagram to the server failed"},
};

constexpr bool TableFollowsEnum() {
    for (std::size_t i = 0; i < std::size(kNetMessages); ++i) {
        if (static_cast<std::size_t>(kNetMessages[i].first) != i) return false;
    }
    return true;
}
static_assert(TableFollowsEnum(), "network message table must list every NetText in order");
static_assert(std::size(kNetMessages) == static_cast<std::size_t>(NetText::UdpSendFailed) + 1);

}  // namespace

const char* NetMessage(NetText text) {
    const auto index = static_cast<std::size_t>(text);
    return index < std::size(kNetMessages) ? kNetMessages[index].second : "network error";
}

}  // namespace quarrix::client::net
