// An embedded resource is a DefineBinaryData tag bound to a ByteArray
// subclass; reading it back gives its bytes.
class Resources {
	static function main() {
		Check.same("haxe.Resource.getString", haxe.Resource.getString("greeting"), "Hello resource");
		Check.same("haxe.Resource.getBytes length", haxe.Resource.getBytes("greeting").length, 14);
	}
}
