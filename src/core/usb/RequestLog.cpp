#include "usb/RequestLog.h"

#include <utility>

namespace vemo {

UsbRequest& RequestLog::Add(UsbRequest::Kind what) {
    if (!KeepSteps) {
        Dropped += Requests.size();
        Requests.clear();
        Bytes.clear();
        Texts.clear();
    }
    UsbRequest& request = Requests.emplace_back();
    request.What = what;
    request.Data = Bytes.size();
    return request;
}

UsbRequest& RequestLog::AddTransfer(UsbRequest::Kind what, std::uint8_t requestType, std::uint8_t request,
                                    std::uint16_t value, std::uint16_t index, std::uint16_t length) {
    UsbRequest& added = Add(what);
    added.RequestType = requestType;
    added.Request = request;
    added.Value = value;
    added.Index = index;
    added.Length = length;
    return added;
}

void RequestLog::SetData(UsbRequest& request, const std::uint8_t* data, std::uint16_t size) {
    if (!KeepData)
        return;
    request.Data = Bytes.size();
    request.Size = size;
    if (data != nullptr)
        Bytes.insert(Bytes.end(), data, data + size);
    else
        Bytes.resize(Bytes.size() + size);
}

UsbRequest& RequestLog::Append(const RequestLog& other, const UsbRequest& request) {
    UsbRequest& copy = Add(request.What);
    copy = request;
    copy.Size = 0;
    SetData(copy, other.StageOf(request), request.Size);
    if ((request.What == UsbRequest::Kind::Open && request.Argument < 0) ||
        request.What == UsbRequest::Kind::Wait)
        copy.Text = AddText(other.Texts[request.Text]);
    return copy;
}

std::size_t RequestLog::AddText(std::string text) {
    Texts.push_back(std::move(text));
    return Texts.size() - 1;
}

std::vector<std::uint8_t> RequestLog::DataOf(const UsbRequest& request) const {
    return {StageOf(request), StageOf(request) + request.Size};
}

void RequestLog::clear() {
    Requests.clear();
    Bytes.clear();
    Texts.clear();
    Dropped = 0;
}

} // namespace vemo
