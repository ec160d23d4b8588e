// Socket and XMLSocket: constructing works, every connection is refused
// with a securityError after connect returns (never a connect event), and
// an unconnected socket refuses reads and writes.
import flash.events.Event;
import flash.events.SecurityErrorEvent;
import flash.net.Socket;
import flash.net.XMLSocket;

class Sockets {
	static function errorOf(f:() -> Void):Dynamic {
		try {
			f();
			return "no error";
		} catch (e:flash.errors.IOError) {
			return "IOError " + e.errorID;
		} catch (e:Dynamic) {
			return "other " + Std.string(e);
		}
	}

	static function watch(name:String, target:flash.events.EventDispatcher, returned:() -> Bool, want:String) {
		target.addEventListener(Event.CONNECT, _ -> Check.same(name + ": no connect event", "connect", "none"));
		target.addEventListener(SecurityErrorEvent.SECURITY_ERROR,
			(e:SecurityErrorEvent) -> Check.same(name + ": securityError after the call returned", [returned(), e.type, e.text], want));
	}

	static function main() {
		var s = new Socket();
		Check.same("a new socket is not connected and has nothing to read", [s.connected, s.bytesAvailable, s.endian, s.objectEncoding], "[false,0,bigEndian,3]");
		var returned = false;
		watch("Socket.connect", s, () -> returned, "[true,securityError,Error #2048: Security sandbox violation: this movie cannot load data from example.com:843.]");
		s.connect("example.com", 843);
		returned = true;
		Check.same("still not connected after connect", s.connected, false);
		Check.same("reads, writes, flush and close of an unconnected socket throw",
			[errorOf(() -> s.readInt()), errorOf(() -> s.readUTFBytes(1)), errorOf(() -> s.writeByte(1)), errorOf(() -> s.writeUTF("x")),
				errorOf(() -> s.flush()), errorOf(() -> s.close())],
			"[IOError 2002,IOError 2002,IOError 2002,IOError 2002,IOError 2002,IOError 2002]");

		var constructed = false;
		var direct = new Socket("localhost", 5000);
		watch("new Socket(host, port)", direct, () -> constructed, "[true,securityError,Error #2048: Security sandbox violation: this movie cannot load data from localhost:5000.]");
		constructed = true;

		var x = new XMLSocket();
		var xmlReturned = false;
		watch("XMLSocket.connect", x, () -> xmlReturned, "[true,securityError,Error #2048: Security sandbox violation: this movie cannot load data from localhost:9000.]");
		x.connect("localhost", 9000);
		xmlReturned = true;
		Check.same("an unconnected XML socket refuses send, closes quietly", [x.connected, errorOf(() -> x.send("<a/>")), errorOf(() -> x.close())],
			"[false,IOError 2002,no error]");
		Check.same("the socket classes resolve by name", [Type.resolveClass("flash.net.Socket") != null, Type.resolveClass("flash.net.XMLSocket") != null], "[true,true]");
	}
}
